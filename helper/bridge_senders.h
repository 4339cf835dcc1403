// Which frames may use the pages' bridge, and how large a bridge message may be.
//
// Only a document that comes from one of the bank's origins (the start page's, and those
// the deployment adds) or from the client's own pages ("browser://local"), and whose own
// security origin is that one, may call window.callc and window.asyncallc: a sandboxed
// document keeps the site's address but has an opaque origin, and never counts. The
// browser process tells every web process the origins and the size limit through the
// renderer's command line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "include/cef_command_line.h"

namespace client {

// Renderer command-line switches that carry the settings.
inline constexpr char kBridgeOriginsSwitch[] = "bridge-origins";
inline constexpr char kBridgeMaxMessageSwitch[] = "bridge-max-message-bytes";
// The size limit when none is given: 4 MiB.
inline constexpr size_t kDefaultBridgeMaxMessageBytes = size_t{4} << 20;

// "scheme://host[:port]" of a URL: scheme and host in lower case, the scheme's default
// port left out. A "blob:" URL has the origin of the URL inside it. Empty for a URL
// without a host (about:blank, data:, file:, a malformed text).
std::string OriginOf(std::string_view url);

// The origins of a list of URLs or origins separated by spaces or commas; entries without
// an origin are left out.
std::vector<std::string> OriginsIn(std::string_view list);

class BridgeSenders {
 public:
  BridgeSenders() = default;
  // origins: the bank's origins; "browser://local" is always allowed besides.
  BridgeSenders(std::vector<std::string> origins, size_t max_message_bytes);

  // From the renderer's command line; without the switches, only the client's own pages
  // and the default size limit.
  static BridgeSenders FromCommandLine(CefRefPtr<CefCommandLine> command_line);

  // True when url's origin is one that may use the bridge.
  bool Allows(std::string_view url) const;
  // True when a document at url whose own security origin is document_origin may use the
  // bridge: url is allowed and the document's origin is url's, not an opaque "null".
  bool AllowsDocument(std::string_view url, std::string_view document_origin) const;
  size_t max_message_bytes() const { return max_message_bytes_; }
  const std::vector<std::string>& origins() const { return origins_; }

 private:
  std::vector<std::string> origins_;
  size_t max_message_bytes_ = kDefaultBridgeMaxMessageBytes;
};

}  // namespace client
