/*
 * Stores the parts of a request behind one lock and can be switched to read-only. Getters copy a
 * field out under the lock; setters go through Write, which drops the change while the request is
 * read-only. The factories at the end make either a blank request or one with the engine's
 * identifier and types, and SetRequestReadOnly reaches the switch from outside the class.
 */
#include "include/cef_request.h"

#include <mutex>

#include "include/internal/cef_request_internal.h"
#include "src/header_map_util.h"

namespace {

// Requests are read on the IO thread and may be handed to other threads; a lock keeps
// the fields consistent.
class RequestImpl : public CefRequest {
 public:
  RequestImpl(uint64_t identifier,
              cef_resource_type_t resource_type,
              cef_transition_type_t transition_type)
      : identifier_(identifier), resource_type_(resource_type), transition_type_(transition_type) {}

  bool IsReadOnly() override {
    std::lock_guard lock(mutex_);
    return read_only_;
  }
  // Does not go through Write, or a read-only request could never be made writable again.
  void SetReadOnly(bool read_only) {
    std::lock_guard lock(mutex_);
    read_only_ = read_only;
  }
  CefString GetURL() override {
    std::lock_guard lock(mutex_);
    return url_;
  }
  void SetURL(const CefString& url) override {
    Write([&] { url_ = url; });
  }
  CefString GetMethod() override {
    std::lock_guard lock(mutex_);
    return method_;
  }
  void SetMethod(const CefString& method) override {
    Write([&] { method_ = method; });
  }
  CefString GetReferrerURL() override {
    std::lock_guard lock(mutex_);
    return referrer_;
  }
  void SetReferrer(const CefString& referrer_url) override {
    Write([&] { referrer_ = referrer_url; });
  }
  // Gives the caller a copy; edits to it reach the request through SetHeaderMap.
  void GetHeaderMap(HeaderMap& header_map) override {
    std::lock_guard lock(mutex_);
    header_map = headers_;
  }
  void SetHeaderMap(const HeaderMap& header_map) override {
    Write([&] { headers_ = header_map; });
  }
  CefString GetHeaderByName(const CefString& name) override {
    std::lock_guard lock(mutex_);
    return cef_internal::FindHeader(headers_, name);
  }
  void SetHeaderByName(const CefString& name, const CefString& value, bool overwrite) override {
    Write([&] { cef_internal::SetHeader(headers_, name, value, overwrite); });
  }
  // All three change under one hold of the lock, so a reader on another thread never sees the new
  // URL with the old method.
  void Set(const CefString& url, const CefString& method, const HeaderMap& header_map) override {
    Write([&] {
      url_ = url;
      method_ = method;
      headers_ = header_map;
    });
  }
  int GetFlags() override {
    std::lock_guard lock(mutex_);
    return flags_;
  }
  void SetFlags(int flags) override {
    Write([&] { flags_ = flags; });
  }
  CefString GetFirstPartyForCookies() override {
    std::lock_guard lock(mutex_);
    return first_party_;
  }
  void SetFirstPartyForCookies(const CefString& url) override {
    Write([&] { first_party_ = url; });
  }
  // This and the next two getters take no lock, because their fields are const and set in the
  // constructor.
  ResourceType GetResourceType() override { return resource_type_; }
  TransitionType GetTransitionType() override { return transition_type_; }
  uint64_t GetIdentifier() override { return identifier_; }

 private:
  template <class F>
  void Write(F&& change) {
    // The flag is tested under the same lock that covers the change, so SetReadOnly on another
    // thread cannot fall between the two. A refused change is dropped without a sign to the
    // caller. The change runs with the lock held and must not call a locking method of this
    // object, as std::mutex is not recursive.
    std::lock_guard lock(mutex_);
    if (!read_only_)
      change();
  }

  const uint64_t identifier_;
  const cef_resource_type_t resource_type_;
  const cef_transition_type_t transition_type_;
  std::mutex mutex_;
  // Requests start out writable, so their fields can be filled in before they are locked down.
  bool read_only_ = false;
  CefString url_;
  // Stands until SetMethod or Set replaces it.
  CefString method_ = "GET";
  CefString referrer_;
  HeaderMap headers_;
  int flags_ = 0;
  CefString first_party_;

  IMPLEMENT_REFCOUNTING(RequestImpl);
};

}  // namespace

// Identifier 0 is what requests made through this public factory carry.
CefRefPtr<CefRequest> CefRequest::Create() {
  return new RequestImpl(0, RT_SUB_RESOURCE, TT_EXPLICIT);
}

namespace cef_internal {

CefRefPtr<CefRequest> CreateEngineRequest(uint64_t identifier,
                                          cef_resource_type_t resource_type,
                                          cef_transition_type_t transition_type) {
  return new RequestImpl(identifier, resource_type, transition_type);
}

bool SetRequestReadOnly(CefRefPtr<CefRequest> request, bool read_only) {
  // The switch is not part of the CefRequest interface, so the concrete type is needed. A null
  // request or another implementation of the interface gives false.
  auto* impl = dynamic_cast<RequestImpl*>(request.get());
  if (!impl)
    return false;
  impl->SetReadOnly(read_only);
  return true;
}

}  // namespace cef_internal
