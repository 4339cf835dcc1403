/*
 * Stores the parts of a response, each read and written under one lock, so it can be filled on one
 * thread and read on another. Each call locks by itself: a reader that makes several calls may see
 * changes from another thread in between.
 */
#include "include/cef_response.h"

#include <mutex>

#include "src/header_map_util.h"

namespace {

class ResponseImpl : public CefResponse {
 public:
  // A response has no read-only state, so its setters change the field without a test, unlike
  // those of a request.
  bool IsReadOnly() override { return false; }
  cef_errorcode_t GetError() override {
    std::lock_guard lock(mutex_);
    return error_;
  }
  void SetError(cef_errorcode_t error) override {
    std::lock_guard lock(mutex_);
    error_ = error;
  }
  int GetStatus() override {
    std::lock_guard lock(mutex_);
    return status_;
  }
  void SetStatus(int status) override {
    std::lock_guard lock(mutex_);
    status_ = status;
  }
  CefString GetStatusText() override {
    std::lock_guard lock(mutex_);
    return status_text_;
  }
  void SetStatusText(const CefString& status_text) override {
    std::lock_guard lock(mutex_);
    status_text_ = status_text;
  }
  CefString GetMimeType() override {
    std::lock_guard lock(mutex_);
    return mime_type_;
  }
  void SetMimeType(const CefString& mime_type) override {
    std::lock_guard lock(mutex_);
    mime_type_ = mime_type;
  }
  CefString GetCharset() override {
    std::lock_guard lock(mutex_);
    return charset_;
  }
  void SetCharset(const CefString& charset) override {
    std::lock_guard lock(mutex_);
    charset_ = charset;
  }
  // Lookup is left to FindHeader, the same helper that requests use, so both follow the same rules
  // for names.
  CefString GetHeaderByName(const CefString& name) override {
    std::lock_guard lock(mutex_);
    return cef_internal::FindHeader(headers_, name);
  }
  void SetHeaderByName(const CefString& name, const CefString& value, bool overwrite) override {
    std::lock_guard lock(mutex_);
    cef_internal::SetHeader(headers_, name, value, overwrite);
  }
  // Copies the whole map, so the caller can walk it without holding the lock.
  void GetHeaderMap(HeaderMap& header_map) override {
    std::lock_guard lock(mutex_);
    header_map = headers_;
  }
  // Replaces all headers, including those set one by one before.
  void SetHeaderMap(const HeaderMap& header_map) override {
    std::lock_guard lock(mutex_);
    headers_ = header_map;
  }
  CefString GetURL() override {
    std::lock_guard lock(mutex_);
    return url_;
  }
  void SetURL(const CefString& url) override {
    std::lock_guard lock(mutex_);
    url_ = url;
  }

 private:
  std::mutex mutex_;
  // A new response counts as free of errors until SetError is called.
  cef_errorcode_t error_ = ERR_NONE;
  // Stays 0 until SetStatus is called; no default such as 200 is filled in.
  int status_ = 0;
  CefString status_text_;
  CefString mime_type_;
  CefString charset_;
  HeaderMap headers_;
  CefString url_;

  IMPLEMENT_REFCOUNTING(ResponseImpl);
};

}  // namespace

CefRefPtr<CefResponse> CefResponse::Create() {
  return new ResponseImpl();
}
