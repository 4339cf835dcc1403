// Which http(s) requests are answered by the application, and how they travel: the web
// process rewrites such a request to one of two schemes of the engine's own, which the
// browser process serves through the client's resource hooks with the original address.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine {

inline constexpr char kRoutedHttpScheme[] = "velmora-http";
inline constexpr char kRoutedHttpsScheme[] = "velmora-https";
// Marks a rewritten request as the page's main document. The web process sets it on
// routed documents and removes it from every other routed request, so no page can forge
// it; the browser process takes it off before the client sees the request.
inline constexpr char kRoutedDocumentHeader[] = "X-Velmora-Routed-Document";

// The prefix in the form it is matched in (scheme and host in lower case, "/" after a
// bare host), or nothing when it is not an http(s) address with a host.
std::optional<std::string> NormalizeRoutedPrefix(const std::string& prefix);

// The address a request is rewritten to, or empty when no prefix routes it. An https
// address whose http form matches an http prefix is routed with its http form.
std::string RoutedUriFor(const std::string& uri, const std::vector<std::string>& prefixes);

// The original address of a rewritten one; other addresses come back unchanged.
std::string OriginalUriFor(const std::string& uri);

// The rewriting of one page's requests. A routed document would take the rewritten
// address as its own (location.href, its origin); so the browser process, once it has the
// document's bytes, loads them again for the original address, and that second request of
// the document must go out as it is. One object per page, used on the web process's
// main thread.
class PageRouting {
 public:
  // The address to send the request to instead of uri, or empty to leave it alone.
  // is_document: the request is the page's main document (its address is the one the page
  // is loading).
  std::string Route(const std::string& uri,
                    bool is_document,
                    const std::vector<std::string>& prefixes);

 private:
  // The document address last rewritten, whose reload with its bytes is expected next.
  std::string rewritten_document_;
};

}  // namespace engine
