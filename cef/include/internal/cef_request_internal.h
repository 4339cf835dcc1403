// Engine-side construction of requests: the identifier, type and transition that the
// public factory leaves at zero, and read-only locking.
#pragma once

#include <cstdint>

#include "include/cef_request.h"

namespace cef_internal {

CefRefPtr<CefRequest> CreateEngineRequest(uint64_t identifier,
                                          cef_resource_type_t resource_type,
                                          cef_transition_type_t transition_type);
// Makes a request made by CreateEngineRequest or CefRequest::Create read-only (true) or
// writable again; answers false for a request of another implementation.
bool SetRequestReadOnly(CefRefPtr<CefRequest> request, bool read_only);

}  // namespace cef_internal
