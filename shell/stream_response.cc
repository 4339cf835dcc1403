/*
 * Turns a stream and its request into a response handler, and reads the Range header of a request.
 * The MIME type found from the URL picks the answer: one of five audio and video types gets status
 * 206 with headers that HandleContentRange works out from the stream's length, any other type a
 * plain stream response. GetRequestRange finds its header through
 * case_insensitive_headermap_key_eq.
 */
#include "shell/stream_response.h"

#include <algorithm>
#include <cstdio>

#include "include/base/cef_logging.h"

namespace {

bool IsAsciiLower(char c) {
  return c >= 'a' && c <= 'z';
}

}  // namespace

CefRefPtr<CefStreamResourceHandler> GetStreamResourceHandler(
    CefRefPtr<CefResourceManager::Request> request,
    CefRefPtr<CefStreamReader> stream) {
  CHECK(request);
  CHECK(stream);
  const std::string mime_type = request->mime_type_resolver()(request->url());
  if (IsCommonMediaType(mime_type)) {
    CefResponse::HeaderMap headers;
    HandleContentRange(stream, headers);
    return new CefStreamResourceHandler(206, "Partial Content", mime_type, headers, stream);
  }
  return new CefStreamResourceHandler(mime_type, stream);
}

bool IsCommonMediaType(const std::string& mime_type) {
  static constexpr const char* kTypes[] = {"audio/ogg", "video/ogg", "audio/webm", "video/webm",
                                           "audio/wav"};
  return std::any_of(std::begin(kTypes), std::end(kTypes),
                     [&](const char* t) { return mime_type == t; });
}

void HandleContentRange(CefRefPtr<CefStreamReader> stream, CefResponse::HeaderMap& headers) {
  if (stream->Seek(0, SEEK_END) != 0)
    return;
  const int64_t size = stream->Tell();
  // The last byte's index is one less than the length: 1000 bytes give "bytes 0-999/1000". An
  // empty stream has no last byte and gets neither header.
  if (size > 0) {
    headers.insert(
        {"Content-Range", "bytes 0-" + std::to_string(size - 1) + "/" + std::to_string(size)});
    headers.insert({"Content-Length", std::to_string(size)});
  }
  // Measuring left the stream at its end; without this step a reader would find nothing to read.
  stream->Seek(0, SEEK_SET);
}

case_insensitive_headermap_key_eq::case_insensitive_headermap_key_eq(std::string lowercase_key)
    : lowercase_key_(std::move(lowercase_key)) {
  // A capital, digit or hyphen in the key stops the program, so "range" is accepted and
  // "content-type" is not. The comparison folds only the header's name and relies on this.
  for (size_t i = 0; i < lowercase_key_.size(); ++i)
    CHECK(IsAsciiLower(lowercase_key_[i]));
}

bool case_insensitive_headermap_key_eq::operator()(
    const CefRequest::HeaderMap::value_type& header) const {
  const std::u16string& name = header.first.ToString16();
  if (name.size() != lowercase_key_.size())
    return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != static_cast<char16_t>(lowercase_key_[i]))
      return false;
  }
  return true;
}

bool GetRequestRange(CefRefPtr<CefRequest> request, std::string& range) {
  if (!request)
    return false;
  CefRequest::HeaderMap headers;
  request->GetHeaderMap(headers);
  const auto it =
      std::find_if(headers.begin(), headers.end(), case_insensitive_headermap_key_eq("range"));
  if (it == headers.end())
    return false;
  // A page can send an empty Range header; that is no range, not a reason to stop.
  const std::string value = it->second.ToString();
  if (value.empty())
    return false;
  range = value;
  return true;
}
