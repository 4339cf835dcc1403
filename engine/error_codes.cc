/*
 * Maps failures of a load onto the layer's error codes, and those codes onto their names.
 * ErrorCodeForLoadError first recognises one error by its wording, then goes by the GError's
 * domain and, inside it, by the code. ErrorCodeForTlsFlags does the same job for certificate
 * flags, where several may be set at once. ErrorCodeName lists the codes that have a name; a code
 * newly returned by the other two needs an entry there, or it is reported as ERR_FAILED.
 */
#include "engine/error_codes.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

namespace engine {

cef_errorcode_t ErrorCodeForLoadError(const GError* error, bool after_response) {
  if (!error)
    return ERR_FAILED;
  // Codes are numbered per domain, so the same number means different things in different domains;
  // code may only be compared once the domain is known.
  const GQuark domain = error->domain;
  const int code = error->code;
  // WebKit counts redirects itself and ends a chain of more than 20 with an error of no
  // domain and code 0, told only by its wording.
  static constexpr char kRedirectLimit[] = "Load cannot follow more than ";
  // This is null for a domain of 0, so both null and an empty name count as no domain.
  const char* domain_name = g_quark_to_string(domain);
  if ((!domain_name || !*domain_name) && code == 0 && error->message &&
      g_str_has_prefix(error->message, kRedirectLimit))
    return ERR_TOO_MANY_REDIRECTS;
  if (domain == WEBKIT_NETWORK_ERROR) {
    switch (code) {
      case WEBKIT_NETWORK_ERROR_TRANSPORT:
        return ERR_CONNECTION_FAILED;
      case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
        return ERR_UNKNOWN_URL_SCHEME;
      // A cancelled load can also arrive as G_IO_ERROR_CANCELLED; both give ERR_ABORTED, so
      // callers have one code to test for.
      case WEBKIT_NETWORK_ERROR_CANCELLED:
        return ERR_ABORTED;
      case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
        return ERR_FILE_NOT_FOUND;
      default:
        return ERR_FAILED;
    }
  }
  if (domain == WEBKIT_POLICY_ERROR) {
    switch (code) {
      // A navigation that became a download, or was replaced by another: the engine
      // stopped it on purpose.
      case WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE:
      case WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE:
        return ERR_ABORTED;
      case WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI:
        return ERR_INVALID_URL;
      case WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT:
        return ERR_UNSAFE_PORT;
      // Unlike the other domains, an unlisted policy error means that a decision stopped the load,
      // so it is reported as blocked and not as failed.
      default:
        return ERR_BLOCKED_BY_CLIENT;
    }
  }
  if (domain == G_RESOLVER_ERROR)
    return ERR_NAME_NOT_RESOLVED;
  if (domain == G_TLS_ERROR)
    return ERR_SSL_PROTOCOL_ERROR;
  if (domain == SOUP_SESSION_ERROR) {
    switch (code) {
      case SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS:
      case SOUP_SESSION_ERROR_TOO_MANY_RESTARTS:
        return ERR_TOO_MANY_REDIRECTS;
      case SOUP_SESSION_ERROR_REDIRECT_NO_LOCATION:
      case SOUP_SESSION_ERROR_REDIRECT_BAD_URI:
        return ERR_INVALID_RESPONSE;
      default:
        return ERR_INVALID_RESPONSE;
    }
  }
  if (domain == G_IO_ERROR) {
    switch (code) {
      case G_IO_ERROR_CANCELLED:
        return ERR_ABORTED;
      case G_IO_ERROR_NOT_FOUND:
        return ERR_FILE_NOT_FOUND;
      case G_IO_ERROR_PERMISSION_DENIED:
        return ERR_ACCESS_DENIED;
      case G_IO_ERROR_TIMED_OUT:
        return ERR_TIMED_OUT;
      case G_IO_ERROR_CONNECTION_REFUSED:
        return ERR_CONNECTION_REFUSED;
      case G_IO_ERROR_HOST_UNREACHABLE:
        return ERR_ADDRESS_UNREACHABLE;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
        return ERR_INTERNET_DISCONNECTED;
      case G_IO_ERROR_CONNECTION_CLOSED:  // also G_IO_ERROR_BROKEN_PIPE
        return ERR_CONNECTION_CLOSED;
      case G_IO_ERROR_PARTIAL_INPUT:
        // The server closed the connection: before any answer that is an empty response;
        // once a response has come, its body was cut short.
        return after_response ? ERR_CONNECTION_CLOSED : ERR_EMPTY_RESPONSE;
      case G_IO_ERROR_HOST_NOT_FOUND:
        return ERR_NAME_NOT_RESOLVED;
      // The three proxy failures share one code, so the caller cannot tell a refused login from an
      // unreachable proxy.
      case G_IO_ERROR_PROXY_FAILED:
      case G_IO_ERROR_PROXY_NOT_ALLOWED:
      case G_IO_ERROR_PROXY_AUTH_FAILED:
        return ERR_PROXY_CONNECTION_FAILED;
      default:
        return ERR_FAILED;
    }
  }
  return ERR_FAILED;
}

// Several flags can be set together and the first match wins, so the order of the tests is the
// order of importance. A certificate that is both expired and from an unknown authority gives
// ERR_CERT_DATE_INVALID. Flags with no test here, or none at all, give ERR_CERT_INVALID.
cef_errorcode_t ErrorCodeForTlsFlags(GTlsCertificateFlags flags) {
  if (flags & G_TLS_CERTIFICATE_REVOKED)
    return ERR_CERT_REVOKED;
  if (flags & (G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_NOT_ACTIVATED))
    return ERR_CERT_DATE_INVALID;
  if (flags & G_TLS_CERTIFICATE_BAD_IDENTITY)
    return ERR_CERT_COMMON_NAME_INVALID;
  if (flags & G_TLS_CERTIFICATE_UNKNOWN_CA)
    return ERR_CERT_AUTHORITY_INVALID;
  return ERR_CERT_INVALID;
}

std::string ErrorCodeName(cef_errorcode_t code) {
  switch (code) {
// #e turns the constant's own spelling into the string, so the name cannot differ from the code.
// Two constants of equal value would not compile, being duplicate cases.
#define NAME(e) \
  case e:       \
    return #e;
    NAME(ERR_NONE)
    NAME(ERR_FAILED)
    NAME(ERR_ABORTED)
    NAME(ERR_INVALID_ARGUMENT)
    NAME(ERR_FILE_NOT_FOUND)
    NAME(ERR_TIMED_OUT)
    NAME(ERR_ACCESS_DENIED)
    NAME(ERR_BLOCKED_BY_CLIENT)
    NAME(ERR_CONNECTION_CLOSED)
    NAME(ERR_CONNECTION_RESET)
    NAME(ERR_CONNECTION_REFUSED)
    NAME(ERR_CONNECTION_FAILED)
    NAME(ERR_NAME_NOT_RESOLVED)
    NAME(ERR_INTERNET_DISCONNECTED)
    NAME(ERR_SSL_PROTOCOL_ERROR)
    NAME(ERR_ADDRESS_UNREACHABLE)
    NAME(ERR_PROXY_CONNECTION_FAILED)
    NAME(ERR_CERT_COMMON_NAME_INVALID)
    NAME(ERR_CERT_DATE_INVALID)
    NAME(ERR_CERT_AUTHORITY_INVALID)
    NAME(ERR_CERT_REVOKED)
    NAME(ERR_CERT_INVALID)
    NAME(ERR_INVALID_URL)
    NAME(ERR_UNKNOWN_URL_SCHEME)
    NAME(ERR_TOO_MANY_REDIRECTS)
    NAME(ERR_UNSAFE_PORT)
    NAME(ERR_INVALID_RESPONSE)
    NAME(ERR_EMPTY_RESPONSE)
#undef NAME
    default:
      return "ERR_FAILED";
  }
}

}  // namespace engine
