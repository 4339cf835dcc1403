// The native side of window.callc and window.asyncallc in one script context.
#pragma once

#include "helper/bridge_senders.h"
#include "helper/pending_callbacks.h"
#include "include/cef_v8.h"

class MyV8Handler : public CefV8Handler {
 public:
  // pending is the application object's map and senders its bridge settings; the handler
  // neither owns nor clears them. Without senders every page call is refused.
  MyV8Handler(client::PendingCallbackMap* pending, const client::BridgeSenders* senders)
      : pending_callbacks_(pending), senders_(senders) {}

  // Takes "testfunc" (one string), "callc" (two strings) and "asyncallc" (two strings and
  // a function); declines every other call, and calls whose arguments do not fit. A call
  // from a frame of a foreign origin, or one too large to send, is taken and dropped with
  // a log line.
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value> object,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override;

 private:
  client::PendingCallbackMap* pending_callbacks_;
  const client::BridgeSenders* senders_;

  IMPLEMENT_REFCOUNTING(MyV8Handler);
};
