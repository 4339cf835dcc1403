// Page script dialogs (alert, confirm, prompt, beforeunload).
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/internal/cef_types.h"

// Ends a dialog the client showed.
class CefJSDialogCallback : public virtual CefBaseRefCounted {
 public:
  // success: OK (true) or Cancel (false); user_input: a prompt's answer.
  virtual void Continue(bool success, const CefString& user_input) = 0;
};

// Called on the UI thread.
class CefJSDialogHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_jsdialog_type_t JSDialogType;

  // True when the client shows the dialog and ends it through the callback (at once or
  // later). False with suppress_message set answers the dialog with Cancel at once;
  // false otherwise lets the engine show its own dialog.
  virtual bool OnJSDialog(CefRefPtr<CefBrowser> /*browser*/,
                          const CefString& /*origin_url*/,
                          JSDialogType /*dialog_type*/,
                          const CefString& /*message_text*/,
                          const CefString& /*default_prompt_text*/,
                          CefRefPtr<CefJSDialogCallback> /*callback*/,
                          bool& /*suppress_message*/) {
    return false;
  }
  // The page's beforeunload handler asks to stay. True when the client asks the user and
  // answers through the callback (true leaves the page).
  virtual bool OnBeforeUnloadDialog(CefRefPtr<CefBrowser> /*browser*/,
                                    const CefString& /*message_text*/,
                                    bool /*is_reload*/,
                                    CefRefPtr<CefJSDialogCallback> /*callback*/) {
    return false;
  }
  virtual void OnResetDialogState(CefRefPtr<CefBrowser> /*browser*/) {}
  virtual void OnDialogClosed(CefRefPtr<CefBrowser> /*browser*/) {}
};
