// A message between the browser process and a renderer: a name and a list of values.
#pragma once

#include "include/cef_base.h"
#include "include/cef_string.h"
#include "include/cef_values.h"

enum CefProcessId {
  PID_BROWSER,
  PID_RENDERER,
};

class CefProcessMessage : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefProcessMessage> Create(const CefString& name);

  virtual bool IsValid() = 0;
  virtual bool IsReadOnly() = 0;
  virtual CefRefPtr<CefProcessMessage> Copy() = 0;
  virtual CefString GetName() = 0;
  virtual CefRefPtr<CefListValue> GetArgumentList() = 0;
};

namespace cef_internal {
// A message that takes the given argument list as its own, without copying it; for the
// engine, which decodes a message's arguments before it knows the message is valid.
CefRefPtr<CefProcessMessage> CreateProcessMessage(const CefString& name,
                                                  CefRefPtr<CefListValue> arguments);
}  // namespace cef_internal
