// Load errors of the web engine as the engine layer's error codes and names.
#pragma once

#include <gio/gio.h>

#include <string>

#include "include/internal/cef_types.h"

namespace engine {

// The error code for a failed load's GError (WebKit network and policy errors, GIO,
// resolver, TLS and libsoup errors). Unknown errors are ERR_FAILED. after_response: the
// load had received its response (it was committed) when it failed.
cef_errorcode_t ErrorCodeForLoadError(const GError* error, bool after_response = false);

// The error code for a TLS failure's certificate flags.
cef_errorcode_t ErrorCodeForTlsFlags(GTlsCertificateFlags flags);

// The error's name without the "net::" prefix ("ERR_NAME_NOT_RESOLVED"); "ERR_FAILED"
// for codes without a name of their own.
std::string ErrorCodeName(cef_errorcode_t code);

}  // namespace engine
