// The native side of window.callc and window.asyncallc in one script context.
#pragma once

#include <optional>
#include <string>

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
  // a document of a foreign or opaque origin, or one too large to send, is taken and
  // dropped; the refusal is logged (the first of each frame, origin and reason in full,
  // then counts).
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value> object,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override;

 private:
  // Whether the context may use the bridge, and if not, how its refusals are logged.
  struct Verdict {
    bool allowed = false;
    std::string refusal_kind;
    std::string origin_text;  // the origin named in the refusal
    std::string reason;
  };

  // True when the calling context may send this call; logs the refusal otherwise.
  bool CallerMaySend(CefRefPtr<CefV8Context> context,
                     const std::string& name,
                     const CefString& command,
                     const CefString& parameter);
  const Verdict& VerdictFor(CefRefPtr<CefV8Context> context, CefRefPtr<CefFrame> frame);

  client::PendingCallbackMap* pending_callbacks_;
  const client::BridgeSenders* senders_;
  cef_logging::RepeatLog* refusals_;
  // Each context gets a handler of its own, and the engine runs a bridge function in the
  // context it was made for. The context's document, and that document's origin, never
  // change while the context lives, so the context is judged once, at its first call
  // while its frame shows it, and the verdict is kept.
  std::optional<Verdict> verdict_;

  IMPLEMENT_REFCOUNTING(MyV8Handler);
};
