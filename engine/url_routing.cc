#include "engine/url_routing.h"

#include <cctype>

namespace engine {
namespace {

std::string Lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Lower-cases the scheme and host of an absolute http(s) address (they match without
// regard to case), leaving the rest as it is.
std::string CanonicalSchemeAndHost(const std::string& uri) {
  size_t scheme_end = uri.find("://");
  if (scheme_end == std::string::npos)
    return uri;
  size_t host_end = uri.find_first_of("/?#", scheme_end + 3);
  if (host_end == std::string::npos)
    host_end = uri.size();
  return Lower(uri.substr(0, host_end)) + uri.substr(host_end);
}

}  // namespace

std::optional<std::string> NormalizeRoutedPrefix(const std::string& prefix) {
  std::string canonical = CanonicalSchemeAndHost(prefix);
  size_t host_start;
  if (StartsWith(canonical, "http://"))
    host_start = 7;
  else if (StartsWith(canonical, "https://"))
    host_start = 8;
  else
    return std::nullopt;
  size_t host_end = canonical.find_first_of("/?#", host_start);
  if (host_end == host_start || host_start == canonical.size())
    return std::nullopt;
  if (host_end == std::string::npos)
    canonical += "/";
  return canonical;
}

std::string RoutedUriFor(const std::string& uri, const std::vector<std::string>& prefixes) {
  std::string canonical = CanonicalSchemeAndHost(uri);
  for (const std::string& prefix : prefixes) {
    if (StartsWith(canonical, prefix)) {
      if (StartsWith(canonical, "http://"))
        return std::string(kRoutedHttpScheme) + canonical.substr(4);
      return std::string(kRoutedHttpsScheme) + canonical.substr(5);
    }
    // Upgraded by the page's https context: routed as the http address it was.
    if (StartsWith(prefix, "http://") && StartsWith(canonical, "https://") &&
        StartsWith("http://" + canonical.substr(8), prefix)) {
      return std::string(kRoutedHttpScheme) + canonical.substr(5);
    }
  }
  return std::string();
}

std::string OriginalUriFor(const std::string& uri) {
  std::string http = std::string(kRoutedHttpScheme) + "://";
  std::string https = std::string(kRoutedHttpsScheme) + "://";
  if (StartsWith(uri, http))
    return "http" + uri.substr(http.size() - 3);
  if (StartsWith(uri, https))
    return "https" + uri.substr(https.size() - 3);
  return uri;
}

std::string PageRouting::Route(const std::string& uri,
                               bool is_document,
                               const std::vector<std::string>& prefixes) {
  if (is_document) {
    // The same document asked for right after it was rewritten is its bytes being shown
    // under its own address.
    const bool reload_of_rewritten = uri == rewritten_document_;
    rewritten_document_.clear();
    if (reload_of_rewritten)
      return std::string();
  }
  std::string routed = RoutedUriFor(uri, prefixes);
  if (is_document && !routed.empty())
    rewritten_document_ = uri;
  return routed;
}

}  // namespace engine
