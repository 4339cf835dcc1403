// Answers that exercise the bank browser's page events: scripts that log and fail in
// several ways, files sent without being called attachments, and answers that fail.
//   /console-events  loads the scripts below: /p/ext.js, /p/async.js and /p/promise.js
//       from this origin, and the /p/other*.js from another one (the same server under the
//       name "localhost"); with ?only=NAME, only the other origin's /p/NAME, and with
//       &cancel=1 as well, after a script of the page that cancels every error event
//   /p/ext.js  calls each console method once, a passing and a failing console.assert,
//       and leaves a promise rejected with Error("declined") unhandled
//   /p/async.js  calls the missing showassitant() in an async function
//   /p/promise.js  calls it in a promise callback
//   /p/other.js  calls it from a timer
//   /p/other-top.js  calls it in its top-level code
//   /p/other-onload.js  calls it in the window's onload handler, which it sets
//   /p/other-onclick.js  calls it in a button's onclick handler, which it sets, and clicks
//       the button
//   /download/archive.zip  application/zip, /download/plain.bin  application/octet-stream,
//       both without Content-Disposition
//   /empty-answer  closes the connection without answering
//   /redirect-loop  redirects to itself
#include <algorithm>
#include <iterator>
#include <string>

#include "tools/demobank/demo_bank.h"

namespace demobank {

namespace {

constexpr char kExtScript[] = R"js(
console.log('ext-log\n');
console.info('ext-info\n');
console.warn('ext-warn\n');
console.error('ext-error\n');
console.debug('ext-debug\n');
console.dir('ext-dir\n');
console.trace('ext-trace\n');
console.assert(true, 'ext-assert-passed\n');
console.assert(false, 'ext-assert\n');
Promise.reject(new Error('declined'));
)js";

constexpr char kAsyncScript[] = R"js(
(async function () { await null; showassitant(); })();
)js";

constexpr char kPromiseScript[] = R"js(
Promise.resolve().then(function () { showassitant(); });
)js";

constexpr char kOtherScript[] = R"js(
setTimeout(function () { showassitant(); }, 0);
)js";

constexpr char kOtherTopScript[] = R"js(
showassitant();
)js";

constexpr char kOtherOnloadScript[] = R"js(
window.onload = function () { showassitant(); };
)js";

constexpr char kOtherOnclickScript[] = R"js(
var button = document.createElement('button');
button.onclick = function () { showassitant(); };
button.click();
)js";

// The scripts that the console page loads from the other origin.
constexpr const char* kOtherScripts[] = {"other.js", "other-top.js", "other-onload.js",
                                         "other-onclick.js"};

// The same server under another host name is another origin.
std::string OtherOrigin(const std::string& base_url) {
  const std::string host = "127.0.0.1";
  std::string other = base_url;
  if (size_t at = other.find(host); at != std::string::npos)
    other.replace(at, host.size(), "localhost");
  return other;
}

// All the scripts, or only the other origin's script `only` when it is one of them (after
// a listener that cancels every error event when `cancel`).
std::string ConsolePage(const std::string& base_url, const std::string& only, bool cancel) {
  std::string scripts;
  const auto other = [&](const std::string& name) {
    scripts += "<script src=\"" + OtherOrigin(base_url) + "p/" + name + "\"></script>";
  };
  if (std::ranges::find(kOtherScripts, only) != std::end(kOtherScripts)) {
    if (cancel)
      scripts = "<script>addEventListener('error', function (e) { e.preventDefault(); });</script>";
    other(only);
  } else {
    scripts =
        "<script src=\"/p/ext.js\"></script><script src=\"/p/async.js\"></script>"
        "<script src=\"/p/promise.js\"></script>";
    for (const char* name : kOtherScripts)
      other(name);
  }
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>console</title>" + scripts +
         "</head><body>console</body></html>";
}

void Answer(SoupServerMessage* msg, const char* type, const std::string& body) {
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  soup_server_message_set_response(msg, type, SOUP_MEMORY_COPY, body.data(), body.size());
}

void HandleConsolePage(SoupServer*,
                       SoupServerMessage* msg,
                       const char*,
                       GHashTable* query,
                       gpointer data) {
  const auto value = [&](const char* name) {
    const char* v = query ? static_cast<const char*>(g_hash_table_lookup(query, name)) : nullptr;
    return std::string(v ? v : "");
  };
  Answer(
      msg, "text/html; charset=utf-8",
      ConsolePage(static_cast<DemoBank*>(data)->base_url, value("only"), value("cancel") == "1"));
}

void HandleScript(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer) {
  const std::string p = path;
  const char* script = p == "/p/ext.js"             ? kExtScript
                       : p == "/p/async.js"         ? kAsyncScript
                       : p == "/p/promise.js"       ? kPromiseScript
                       : p == "/p/other.js"         ? kOtherScript
                       : p == "/p/other-top.js"     ? kOtherTopScript
                       : p == "/p/other-onload.js"  ? kOtherOnloadScript
                       : p == "/p/other-onclick.js" ? kOtherOnclickScript
                                                    : nullptr;
  if (!script) {
    soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
    return;
  }
  Answer(msg, "text/javascript", script);
}

// Bytes that no engine shows; the tests compare the saved files with them.
void HandleUntypedDownload(SoupServer*,
                           SoupServerMessage* msg,
                           const char* path,
                           GHashTable*,
                           gpointer) {
  const std::string p = path;
  std::string bytes = "PK\x03\x04 velmora demo " + p + "\n";
  for (int i = 0; i < 4096; ++i)
    bytes += static_cast<char>((i * 13 + 5) % 256);
  Answer(msg, p == "/download/archive.zip" ? "application/zip" : "application/octet-stream", bytes);
}

void HandleEmptyAnswer(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
  GIOStream* stream = soup_server_message_steal_connection(msg);
  if (stream) {
    g_io_stream_close(stream, nullptr, nullptr);
    g_object_unref(stream);
  }
}

void HandleRedirectLoop(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
  soup_server_message_set_redirect(msg, SOUP_STATUS_FOUND, "/redirect-loop");
}

}  // namespace

void RegisterPageEventRoutes(DemoBank& bank) {
  soup_server_add_handler(bank.server, "/console-events", HandleConsolePage, &bank, nullptr);
  soup_server_add_handler(bank.server, "/p", HandleScript, nullptr, nullptr);
  for (const char* path : {"/download/archive.zip", "/download/plain.bin"})
    soup_server_add_handler(bank.server, path, HandleUntypedDownload, nullptr, nullptr);
  soup_server_add_handler(bank.server, "/empty-answer", HandleEmptyAnswer, nullptr, nullptr);
  soup_server_add_handler(bank.server, "/redirect-loop", HandleRedirectLoop, nullptr, nullptr);
}

}  // namespace demobank
