// The native side of window.callc and window.asyncallc in one script context.
#pragma once

#include "helper/bridge_senders.h"
#include "helper/pending_callbacks.h"
#include "include/base/cef_repeat_log.h"
#include "include/cef_v8.h"

class MyV8Handler : public CefV8Handler {
 public:
  // pending is the application object's map, senders its bridge settings and refusals
  // the log of refused calls; the handler neither owns nor clears them. Without senders
  // every page call is refused.
  MyV8Handler(client::PendingCallbackMap* pending,
              const client::BridgeSenders* senders,
              cef_logging::RepeatLog* refusals = nullptr)
      : pending_callbacks_(pending), senders_(senders), refusals_(refusals) {}

  // Takes "testfunc" (one string), "callc" (two strings) and "asyncallc" (two strings and
  // a function); declines every other call, and calls whose arguments do not fit. A call
  // from a script context whose document is not (or no longer) shown in its frame, from
  // a document of a foreign origin, or one too large to send, is taken and dropped; the
  // refusal is logged (the first of each frame, origin and reason in full, then counts).
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value> object,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override;

 private:
  client::PendingCallbackMap* pending_callbacks_;
  const client::BridgeSenders* senders_;
  cef_logging::RepeatLog* refusals_;

  IMPLEMENT_REFCOUNTING(MyV8Handler);
};

namespace client {

// True when the script context still shows its document in its frame and that document
// is one of the bank's (or the client's own): answers go only to such a context.
bool ShowsAllowedDocument(const BridgeSenders* senders, CefRefPtr<CefV8Context> context);

}  // namespace client
