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

// The prefix in the form it is matched in (scheme and host in lower case, "/" after a
// bare host), or nothing when it is not an http(s) address with a host.
std::optional<std::string> NormalizeRoutedPrefix(const std::string& prefix);

// The address a request is rewritten to, or empty when no prefix routes it. An https
// address whose http form matches an http prefix is routed with its http form.
std::string RoutedUriFor(const std::string& uri, const std::vector<std::string>& prefixes);

// The original address of a rewritten one; other addresses come back unchanged.
std::string OriginalUriFor(const std::string& uri);

}  // namespace engine
