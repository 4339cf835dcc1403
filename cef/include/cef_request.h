// A resource request: address, method, headers and how it came about.
#pragma once

#include <cstdint>

#include "include/cef_base.h"
#include "include/cef_string.h"
#include "include/internal/cef_types.h"

class CefRequest : public virtual CefBaseRefCounted {
 public:
  typedef CefHeaderMap HeaderMap;
  typedef cef_resource_type_t ResourceType;
  typedef cef_transition_type_t TransitionType;

  // An empty, writable request.
  static CefRefPtr<CefRequest> Create();

  virtual bool IsReadOnly() = 0;
  virtual CefString GetURL() = 0;
  virtual void SetURL(const CefString& url) = 0;
  // "GET" when never set.
  virtual CefString GetMethod() = 0;
  virtual void SetMethod(const CefString& method) = 0;
  virtual CefString GetReferrerURL() = 0;
  virtual void SetReferrer(const CefString& referrer_url) = 0;
  virtual void GetHeaderMap(HeaderMap& header_map) = 0;
  virtual void SetHeaderMap(const HeaderMap& header_map) = 0;
  // The first value of the header, the name compared without regard to letter case;
  // empty when absent.
  virtual CefString GetHeaderByName(const CefString& name) = 0;
  // Sets a header. With overwrite, every earlier value of that name goes first; without
  // it an existing header is left as it is.
  virtual void SetHeaderByName(const CefString& name, const CefString& value, bool overwrite) = 0;
  virtual void Set(const CefString& url, const CefString& method, const HeaderMap& header_map) = 0;
  virtual int GetFlags() = 0;
  virtual void SetFlags(int flags) = 0;
  virtual CefString GetFirstPartyForCookies() = 0;
  virtual void SetFirstPartyForCookies(const CefString& url) = 0;
  virtual ResourceType GetResourceType() = 0;
  virtual TransitionType GetTransitionType() = 0;
  // Unique among the requests of the process; 0 for a request made with Create.
  virtual uint64_t GetIdentifier() = 0;
};
