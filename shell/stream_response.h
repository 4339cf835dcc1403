// Builds the responses of the local resource server.
#pragma once

#include <string>

#include "include/cef_request.h"
#include "include/cef_response.h"
#include "include/cef_stream.h"
#include "include/wrapper/cef_resource_manager.h"
#include "include/wrapper/cef_stream_resource_handler.h"

// A stream response for the request: mime type from the request's URL; media types of
// the common list answer 206 "Partial Content" with the whole stream and its range
// headers, everything else 200 "OK". Both arguments must be present.
CefRefPtr<CefStreamResourceHandler> GetStreamResourceHandler(
    CefRefPtr<CefResourceManager::Request> request,
    CefRefPtr<CefStreamReader> stream);

// "audio/ogg", "video/ogg", "audio/webm", "video/webm" or "audio/wav", exactly.
bool IsCommonMediaType(const std::string& mime_type);

// Adds "Content-Range: bytes 0-(n-1)/n" and "Content-Length: n" for a stream of n > 0
// bytes and leaves the stream at its start. Adds nothing when the stream cannot seek.
void HandleContentRange(CefRefPtr<CefStreamReader> stream, CefResponse::HeaderMap& headers);

// Matches a header name against a key of lower-case ASCII letters, ignoring the name's
// letter case.
struct case_insensitive_headermap_key_eq {
  explicit case_insensitive_headermap_key_eq(std::string lowercase_key);
  bool operator()(const CefRequest::HeaderMap::value_type& header) const;

  const std::string lowercase_key_;
};

// Copies the value of the request's "Range" header (any letter case) into range. False
// when there is none or its value is empty.
bool GetRequestRange(CefRefPtr<CefRequest> request, std::string& range);
