// A bank page that reads the client's cache addresses: "/cache-reader" fetches and
// requests (XHR) "http://cache/data.txt" from the bank's own http origin and reports
//   bank-cache-fetch TEXT / bank-cache-fetch-failed
//   bank-cache-xhr TEXT / bank-cache-xhr-failed
// Window tests use it to check that the client's routed addresses are readable from the
// bank's pages.
#include "tools/demobank/demo_bank.h"

namespace demobank {

namespace {

constexpr char kCacheReaderPage[] = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Cache reader</title></head>
<body><p>cache reader</p>
<script>
function report(e) { new Image().src = "/__report?event=" + encodeURIComponent(e); }
fetch("http://cache/data.txt")
  .then(function (r) { return r.text(); })
  .then(function (t) { report("bank-cache-fetch " + t.trim()); },
        function () { report("bank-cache-fetch-failed"); })
  .then(function () {
    var x = new XMLHttpRequest();
    x.onload = function () { report("bank-cache-xhr " + x.responseText.trim()); };
    x.onerror = function () { report("bank-cache-xhr-failed"); };
    x.open("GET", "http://cache/data.txt");
    x.send();
  });
</script>
</body></html>
)html";

void HandleCacheReader(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_STATIC,
                                   kCacheReaderPage, sizeof(kCacheReaderPage) - 1);
}

}  // namespace

void RegisterCacheRoutes(DemoBank& bank) {
  soup_server_add_handler(bank.server, "/cache-reader", HandleCacheReader, &bank, nullptr);
}

}  // namespace demobank
