// The client's script and file dialogs: alert and confirm are the client's own modal
// alerts; prompts and file choosers are the engine's.
#include <cstdio>

#include "shell/simple_handler.h"

bool SimpleHandler::OnJSDialog(CefRefPtr<CefBrowser> browser,
                               const CefString&,
                               JSDialogType dialog_type,
                               const CefString& message_text,
                               const CefString&,
                               CefRefPtr<CefJSDialogCallback> callback,
                               bool&) {
  std::printf("SimpleHandler::OnJSDialog %d %d %d\n", static_cast<int>(dialog_type), 0,
              static_cast<int>(dialog_type));
  std::fflush(stdout);
  const std::string message = message_text.ToString();
  switch (dialog_type) {
    case JSDIALOGTYPE_ALERT:
      // The page's alert call returns once the user has clicked.
      PlatformRunAlert(browser, "信息", message, {"确认"});
      callback->Continue(true, CefString());
      return true;
    case JSDIALOGTYPE_CONFIRM: {
      // Only the first button confirms; closing the alert otherwise answers no.
      const bool confirmed = PlatformRunAlert(browser, "信息", message, {"确定", "取消"}) == 0;
      callback->Continue(confirmed, CefString());
      return true;
    }
    default:
      return false;
  }
}

bool SimpleHandler::OnFileDialog(CefRefPtr<CefBrowser>,
                                 FileDialogMode,
                                 const CefString&,
                                 const CefString&,
                                 const std::vector<CefString>&,
                                 int,
                                 CefRefPtr<CefFileDialogCallback>) {
  return false;
}
