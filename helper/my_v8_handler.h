// The native side of window.callc and window.asyncallc in one script context.
#pragma once

#include "helper/pending_callbacks.h"
#include "include/cef_v8.h"

class MyV8Handler : public CefV8Handler {
 public:
  // pending is the application object's map; the handler neither owns nor clears it.
  explicit MyV8Handler(client::PendingCallbackMap* pending) : pending_callbacks_(pending) {}

  // Takes "testfunc" (one string), "callc" (two strings) and "asyncallc" (two strings and
  // a function); declines every other call, and calls whose arguments do not fit.
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value> object,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override;

 private:
  client::PendingCallbackMap* pending_callbacks_;

  IMPLEMENT_REFCOUNTING(MyV8Handler);
};
