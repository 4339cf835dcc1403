#include "assistant/my_open_url.h"

#include <gio/gio.h>

#include <memory>

#include "assistant/assistant_log.h"

void MyOpenUrl(const std::string& address) {
  if (address.empty())
    return;
  // Only a well-formed absolute address is opened; anything else opens nothing.
  if (!g_uri_is_valid(address.c_str(), G_URI_FLAGS_NONE, nullptr))
    return;
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
    AssistantLog(std::string("no handler opened an address: ") + (error ? error->message : ""));
    g_clear_error(&error);
  }
}
