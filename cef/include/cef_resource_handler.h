// Answers one resource request with a response and a body.
#pragma once

#include <cstdint>

#include "include/cef_base.h"
#include "include/cef_callback.h"
#include "include/cef_request.h"
#include "include/cef_response.h"

// Continues a Skip that answered later.
class CefResourceSkipCallback : public virtual CefBaseRefCounted {
 public:
  // bytes_skipped > 0: that many were skipped; <= 0: the skip failed (an error code).
  virtual void Continue(int64_t bytes_skipped) = 0;
};

// Continues a Read that answered later. The data must already be in the buffer the
// Read call was given.
class CefResourceReadCallback : public virtual CefBaseRefCounted {
 public:
  // bytes_read > 0: data; 0: the body is complete; < 0: an error code.
  virtual void Continue(int bytes_read) = 0;
};

// The engine calls these on its IO thread, one request per handler object:
// Open (or, for handlers written against the older interface, ProcessRequest), then
// GetResponseHeaders, then Read (or ReadResponse) until the body ends, Cancel when the
// request goes away first.
class CefResourceHandler : public virtual CefBaseRefCounted {
 public:
  // Return true with handle_request = true to go on at once; true with handle_request =
  // false to go on when callback->Continue() is called; false with handle_request = true
  // to cancel. False with handle_request = false (the default) uses ProcessRequest.
  virtual bool Open(CefRefPtr<CefRequest> /*request*/,
                    bool& handle_request,
                    CefRefPtr<CefCallback> /*callback*/) {
    handle_request = false;
    return false;
  }

  // Older form of Open: return true and call callback->Continue() when the headers are
  // available (possibly at once); false cancels the request.
  virtual bool ProcessRequest(CefRefPtr<CefRequest> /*request*/,
                              CefRefPtr<CefCallback> /*callback*/) {
    return false;
  }

  // Fill in the response. response_length: the body's length, or -1 when unknown (the
  // body is then read to its end). A non-empty redirect_url redirects the request.
  virtual void GetResponseHeaders(CefRefPtr<CefResponse> response,
                                  int64_t& response_length,
                                  CefString& redirect_url) = 0;

  // Skip bytes of the body (range requests). Return true with bytes_skipped > 0 when done
  // at once; true with bytes_skipped = 0 to answer through the callback; false with a
  // negative bytes_skipped on failure.
  virtual bool Skip(int64_t /*bytes_to_skip*/,
                    int64_t& bytes_skipped,
                    CefRefPtr<CefResourceSkipCallback> /*callback*/) {
    bytes_skipped = -2;  // ERR_FAILED
    return false;
  }

  // Copy up to bytes_to_read bytes into data_out. Return true with bytes_read > 0 for
  // data; true with bytes_read = 0 to answer later through the callback (data_out stays
  // valid until then); false with bytes_read = 0 at the end of the body; false with a
  // negative bytes_read on error. Handlers that leave Open at its default are read
  // through ReadResponse instead.
  virtual bool Read(void* /*data_out*/,
                    int /*bytes_to_read*/,
                    int& bytes_read,
                    CefRefPtr<CefResourceReadCallback> /*callback*/) {
    bytes_read = -2;
    return false;
  }

  // Older form of Read, used with ProcessRequest: return true with bytes_read > 0 for
  // data, true with bytes_read = 0 and a later callback->Continue() to wait, false at the
  // end of the body.
  virtual bool ReadResponse(void* /*data_out*/,
                            int /*bytes_to_read*/,
                            int& bytes_read,
                            CefRefPtr<CefCallback> /*callback*/) {
    bytes_read = 0;
    return false;
  }

  // The request has been cancelled; no further calls follow.
  virtual void Cancel() = 0;
};
