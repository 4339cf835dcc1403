/*
 * Turns settings and command-line switches into one EngineOptions value. ResolveEngineOptions
 * reads both sources and leaves the parsing of lists and languages to SplitList and
 * ResolveLanguages. ComposeUserAgent stands apart: it joins a product version to a default user
 * agent that its caller supplies. The functions keep no state, and a null command line counts as
 * one without switches.
 */
#include "engine/engine_options.h"

#include <cstdlib>

namespace engine {
namespace {

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos)
    return std::string();
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

bool Has(CefRefPtr<CefCommandLine> line, const char* name) {
  return line && line->HasSwitch(name);
}

std::string Value(CefRefPtr<CefCommandLine> line, const char* name) {
  return line ? line->GetSwitchValue(name).ToString() : std::string();
}

}  // namespace

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  // The test is <= so that the empty rest after a last comma still gets a pass. For " a, ,b" the
  // pieces are " a", " " and "b"; the blank one is dropped, and start becomes 7, past the size of
  // 6, which ends the loop.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos)
      comma = text.size();
    std::string item = Trim(text.substr(start, comma - start));
    if (!item.empty())
      items.push_back(item);
    start = comma + 1;
  }
  return items;
}

std::vector<std::string> ResolveLanguages(const std::string& accept_language_list,
                                          const std::string& locale) {
  std::vector<std::string> languages = SplitList(accept_language_list);
  // A list of only blanks and commas counts as empty too, so the locale is used for it.
  if (languages.empty() && !Trim(locale).empty())
    languages.push_back(Trim(locale));
  for (std::string& language : languages) {
    for (char& c : language) {
      if (c == '_')
        c = '-';
    }
  }
  return languages;
}

std::string ComposeUserAgent(const std::string& webkit_default,
                             const std::string& product_version) {
  if (product_version.empty())
    return webkit_default;
  static constexpr char kBefore[] = "(KHTML, like Gecko) ";
  static constexpr char kAfter[] = " Safari/";
  size_t before = webkit_default.find(kBefore);
  if (before != std::string::npos) {
    // sizeof counts the closing null, hence the - 1. With "Foo/1.2", "(KHTML, like Gecko)
    // Version/17.0 Safari/605" becomes "(KHTML, like Gecko) Foo/1.2 Safari/605". The search for
    // kAfter starts behind kBefore's own last space, so a default with nothing between the two
    // markers falls through to appending.
    size_t start = before + sizeof(kBefore) - 1;
    size_t end = webkit_default.find(kAfter, start);
    if (end != std::string::npos)
      return webkit_default.substr(0, start) + product_version + webkit_default.substr(end);
  }
  if (webkit_default.empty())
    return product_version;
  return webkit_default + " " + product_version;
}

EngineOptions ResolveEngineOptions(const CefSettings& settings, CefRefPtr<CefCommandLine> line) {
  EngineOptions options;
  options.data_directory = settings.cache_path.ToString();
  options.user_agent = settings.user_agent.ToString();
  // Presence decides, not content: the switch without a value clears the setting.
  if (Has(line, "user-agent"))
    options.user_agent = Value(line, "user-agent");
  options.product_version = settings.product_version.ToString();

  std::string accept_languages = settings.accept_language_list.ToString();
  std::string locale = settings.locale.ToString();
  if (Has(line, "lang"))
    locale = Value(line, "lang");
  // "lang" replaces only the locale, so it has no effect when the accept-language list has
  // entries.
  options.languages = ResolveLanguages(accept_languages, locale);

  options.enable_media_stream = Has(line, "enable-media-stream");
  options.disable_web_security = Has(line, "disable-web-security");
  options.no_system_keyring = Has(line, "use-mock-keychain");
  options.ignore_certificate_errors =
      settings.ignore_certificate_errors != 0 || Has(line, "ignore-certificate-errors");
  // "no-proxy-server" wins over "proxy-server". The bypass list is read only along with a
  // non-empty proxy server.
  if (Has(line, "no-proxy-server")) {
    options.no_proxy = true;
  } else if (Has(line, "proxy-server") && !Value(line, "proxy-server").empty()) {
    options.proxy_server = Value(line, "proxy-server");
    options.proxy_bypass = SplitList(Value(line, "proxy-bypass-list"));
  }
  options.autoplay_without_gesture = Value(line, "autoplay-policy") == "no-user-gesture-required";
  options.remote_debugging_port = settings.remote_debugging_port;
  if (Has(line, "remote-debugging-port"))
    options.remote_debugging_port = std::atoi(Value(line, "remote-debugging-port").c_str());
  return options;
}

}  // namespace engine
