// The one request context: every browser shares the engine's web context.
#pragma once

#include "include/cef_request_context.h"

namespace engine {

CefRefPtr<CefRequestContext> GlobalRequestContext();

}  // namespace engine
