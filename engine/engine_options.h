// How the engine's settings and command-line switches map onto the web engine. Kept free
// of WebKit so the mapping can be checked on its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "include/cef_command_line.h"
#include "include/internal/cef_settings.h"

namespace engine {

struct EngineOptions {
  // Profile folder (cookies, cache, local storage); empty keeps everything in memory.
  std::string data_directory;
  // The full user agent, or empty for the web engine's own.
  std::string user_agent;
  // The product part to put in the web engine's user agent (when user_agent is empty).
  std::string product_version;
  // Languages for Accept-Language and the page's navigator.languages, in order.
  std::vector<std::string> languages;
  // "enable-media-stream": camera and microphone enabled, and their permission granted.
  bool enable_media_stream = false;
  // "disable-web-security".
  bool disable_web_security = false;
  // "use-mock-keychain": credentials that pages' logins ask to keep are never stored in
  // the desktop's keyring, so it never asks to be unlocked.
  bool no_system_keyring = false;
  // "ignore-certificate-errors" or the setting of the same name.
  bool ignore_certificate_errors = false;
  // "proxy-server" (with "proxy-bypass-list" as its exceptions), or "no-proxy-server".
  std::optional<std::string> proxy_server;
  std::vector<std::string> proxy_bypass;
  bool no_proxy = false;
  // "autoplay-policy=no-user-gesture-required".
  bool autoplay_without_gesture = false;
  // "remote-debugging-port" / the setting: WebKit's inspector server on loopback.
  int remote_debugging_port = 0;
};

// Builds the options from the settings and the final command line (after the
// application added its switches). Switches win over settings where both apply.
EngineOptions ResolveEngineOptions(const CefSettings& settings, CefRefPtr<CefCommandLine> line);

// The languages for a locale and an Accept-Language list: the list's entries in order,
// or the locale when the list is empty, written as language tags ("zh_CN" → "zh-CN").
std::vector<std::string> ResolveLanguages(const std::string& accept_language_list,
                                          const std::string& locale);

// The web engine's default user agent with its product part (between
// "(KHTML, like Gecko) " and " Safari/") replaced by product_version; when the default
// has no such part, product_version is appended.
std::string ComposeUserAgent(const std::string& webkit_default, const std::string& product_version);

// Splits on commas, dropping surrounding blanks and empty entries.
std::vector<std::string> SplitList(const std::string& text);

}  // namespace engine
