// The bank's web site: the login page that the client starts on ("#/login").
#include "tools/demobank/demo_bank.h"

namespace demobank {

namespace {

constexpr char kLoginPage[] = R"(<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>Velmora Demo Bank</title></head>
<body><h1>Velmora Demo Bank</h1><p id="state">login</p>
<script>fetch('/__report?event=login-page-ran');</script>
</body></html>
)";

void HandleRoot(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer) {
  if (g_strcmp0(path, "/") != 0) {
    soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
    return;
  }
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_STATIC,
                                   kLoginPage, sizeof(kLoginPage) - 1);
}

}  // namespace

void RegisterLoginRoutes(DemoBank& bank) {
  soup_server_add_handler(bank.server, "/", HandleRoot, &bank, nullptr);
}

}  // namespace demobank
