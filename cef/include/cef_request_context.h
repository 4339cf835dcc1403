// The storage and network context that browsers share. The engine has one.
#pragma once

#include "include/cef_base.h"

class CefRequestContext : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefRequestContext> GetGlobalContext();

  virtual bool IsGlobal() = 0;
};
