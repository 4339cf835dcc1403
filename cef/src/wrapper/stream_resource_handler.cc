/*
 * Answers a resource request with a fixed status, headers and MIME type and a body read from a
 * stream. The usual path is Open, GetResponseHeaders and then Read until it returns false.
 * TakeMemoryBody and TakePullBody are shortcuts that hand the body over directly when the stream
 * is of a matching kind; the handler and the taker then share one stream and one position.
 */
#include "include/wrapper/cef_stream_resource_handler.h"

#include <utility>

#include "include/base/cef_logging.h"
#include "include/cef_resource_handler.h"
#include "src/wrapper/memory_stream_reader.h"

CefStreamResourceHandler::CefStreamResourceHandler(const std::string& mime_type,
                                                   CefRefPtr<CefStreamReader> stream)
    : CefStreamResourceHandler(200, "OK", mime_type, {}, std::move(stream)) {}

CefStreamResourceHandler::CefStreamResourceHandler(int status_code,
                                                   const std::string& status_text,
                                                   const std::string& mime_type,
                                                   CefResponse::HeaderMap header_map,
                                                   CefRefPtr<CefStreamReader> stream)
    : status_code_(status_code),
      status_text_(status_text),
      mime_type_(mime_type),
      header_map_(std::move(header_map)),
      stream_(std::move(stream)) {
  // Both are preconditions. Read uses stream_ without testing it, and DCHECK checks only in debug
  // builds.
  DCHECK(!mime_type_.empty());
  DCHECK(stream_.get());
}

bool CefStreamResourceHandler::Open(CefRefPtr<CefRequest> /*request*/,
                                    bool& handle_request,
                                    CefRefPtr<CefCallback> /*callback*/) {
  // Nothing has to be prepared, so the request is accepted at once and the callback is not needed.
  handle_request = true;
  return true;
}

void CefStreamResourceHandler::GetResponseHeaders(CefRefPtr<CefResponse> response,
                                                  int64_t& response_length,
                                                  CefString& /*redirect_url*/) {
  response->SetStatus(status_code_);
  response->SetStatusText(status_text_);
  response->SetMimeType(mime_type_);
  if (!header_map_.empty())
    response->SetHeaderMap(header_map_);
  // -1 means the length is unknown: the engine reads until Read returns false.
  response_length = -1;
}

bool CefStreamResourceHandler::Read(void* data_out,
                                    int bytes_to_read,
                                    int& bytes_read,
                                    CefRefPtr<CefResourceReadCallback> /*callback*/) {
  bytes_read = 0;
  if (bytes_to_read <= 0 || !data_out)
    return false;
  // With an item size of 1 the result is a byte count, and it cannot exceed bytes_to_read, so the
  // cast back to int below loses nothing.
  const size_t n = stream_->Read(data_out, 1, static_cast<size_t>(bytes_to_read));
  if (n == 0 && !stream_->Eof() && dynamic_cast<CefPullStream*>(stream_.get())) {
    // The bytes turned out damaged: the request fails rather than end short.
    bytes_read = ERR_FAILED;
    // False with a negative bytes_read reports an error, whereas false with 0 reports the normal
    // end of the body.
    return false;
  }
  bytes_read = static_cast<int>(n);
  return n > 0;
}

void CefStreamResourceHandler::Cancel() {}

// Returns false and leaves the outputs untouched for other kinds of stream. On success the stream
// is left at its end, so a later Read finds no more bytes; data is valid while owner is held.
bool CefStreamResourceHandler::TakeMemoryBody(CefRefPtr<CefBaseRefCounted>& owner,
                                              const void*& data,
                                              size_t& size) {
  auto* memory = dynamic_cast<cef_internal::MemoryStreamReader*>(stream_.get());
  if (!memory)
    return false;
  const unsigned char* bytes = nullptr;
  memory->TakeRest(owner, bytes, size);
  data = bytes;
  return true;
}

bool CefStreamResourceHandler::TakePullBody(CefRefPtr<CefPullStream>& stream, int64_t& size) {
  auto* pull = dynamic_cast<CefPullStream*>(stream_.get());
  if (!pull)
    return false;
  stream = pull;
  // Counted from the current position, so bytes already read are not included.
  size = pull->Remaining();
  return true;
}
