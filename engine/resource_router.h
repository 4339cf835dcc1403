// Serves requests of the registered custom schemes and of routed http(s) prefixes through
// the client's resource hooks: the hooks run on the IO thread, the body is collected
// there, and the web engine's request is finished on the UI thread (finishing it
// elsewhere is unsafe).
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace engine {

// Registers the handler for each custom scheme and for the two routing schemes.
void RegisterResourceSchemes(WebKitWebContext* context, const std::vector<std::string>& schemes);

}  // namespace engine
