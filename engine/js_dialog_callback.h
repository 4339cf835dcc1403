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

 private:
  void Finish(bool success, const std::string& user_input);

  WebKitScriptDialog* dialog_;  // referenced until answered

  IMPLEMENT_REFCOUNTING(JSDialogCallbackImpl);
};

}  // namespace engine
