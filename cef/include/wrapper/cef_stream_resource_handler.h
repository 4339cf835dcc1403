// Answers a request with a status, a mime type, headers and the bytes of a stream.
#pragma once

#include <mutex>
#include <string>

#include "include/cef_resource_handler.h"
#include "include/cef_response.h"
#include "include/cef_stream.h"
#include "include/internal/cef_memory_body.h"
#include "include/internal/cef_pull_body.h"

// The body is the stream from its position when the handler is created to its end; the
// handler announces no length. Reads happen on the engine's thread at once, so give it a
// memory stream (file contents read beforehand on the FILE thread). Over a memory stream
// the engine takes the body's bytes in place (CefMemoryBody); an archive entry's on-demand
// stream goes to the web engine as it is, to be read when the bytes are needed
// (CefPullBody). A stream that fails before its end fails the request.
class CefStreamResourceHandler : public CefResourceHandler,
                                 public CefMemoryBody,
                                 public CefPullBody {
 public:
  // Status 200 "OK", no extra headers.
  CefStreamResourceHandler(const std::string& mime_type, CefRefPtr<CefStreamReader> stream);
  CefStreamResourceHandler(int status_code,
                           const std::string& status_text,
                           const std::string& mime_type,
                           CefResponse::HeaderMap header_map,
                           CefRefPtr<CefStreamReader> stream);
  CefStreamResourceHandler(const CefStreamResourceHandler&) = delete;
  CefStreamResourceHandler& operator=(const CefStreamResourceHandler&) = delete;

  bool Open(CefRefPtr<CefRequest> request,
            bool& handle_request,
            CefRefPtr<CefCallback> callback) override;
  void GetResponseHeaders(CefRefPtr<CefResponse> response,
                          int64_t& response_length,
                          CefString& redirect_url) override;
  bool Read(void* data_out,
            int bytes_to_read,
            int& bytes_read,
            CefRefPtr<CefResourceReadCallback> callback) override;
  void Cancel() override;
  bool TakeMemoryBody(CefRefPtr<CefBaseRefCounted>& owner,
                      const void*& data,
                      size_t& size) override;
  bool TakePullBody(CefRefPtr<CefPullStream>& stream, int64_t& size) override;

 private:
  const int status_code_;
  const std::string status_text_;
  const std::string mime_type_;
  const CefResponse::HeaderMap header_map_;
  const CefRefPtr<CefStreamReader> stream_;

  IMPLEMENT_REFCOUNTING(CefStreamResourceHandler);
};
