// Ends a page's script dialog (alert, confirm, prompt, beforeunload) that a client
// handles, now or later.
#pragma once

#include <webkit2/webkit2.h>

#include "include/cef_jsdialog_handler.h"

namespace engine {

class JSDialogCallbackImpl : public CefJSDialogCallback {
 public:
  explicit JSDialogCallbackImpl(WebKitScriptDialog* dialog);
  ~JSDialogCallbackImpl() override;

  // Answers the dialog; later calls do nothing. Any thread.
  void Continue(bool success, const CefString& user_input) override;

  // The script-dialog signal has returned. Not handled: the web engine shows its own
  // dialog and this callback lets go. Handled: an answer given during the signal is final;
  // without one the dialog stays open until Continue (or this object's end, which cancels
  // it).
  void SignalReturned(bool handled);

 private:
  void Finish(bool success, const std::string& user_input);

  WebKitScriptDialog* dialog_;  // referenced until answered and closed
  bool in_signal_ = true;
  bool answered_ = false;

  IMPLEMENT_REFCOUNTING(JSDialogCallbackImpl);
};

}  // namespace engine
