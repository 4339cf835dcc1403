#include "engine/js_dialog_callback.h"

#include <string>

#include "engine/task_threads.h"

namespace engine {

JSDialogCallbackImpl::JSDialogCallbackImpl(WebKitScriptDialog* dialog)
    : dialog_(webkit_script_dialog_ref(dialog)) {}

JSDialogCallbackImpl::~JSDialogCallbackImpl() {
  // A dialog nobody answered is cancelled, so the page does not wait for ever.
  if (dialog_ && !answered_) {
    WebKitScriptDialog* dialog = dialog_;
    dialog_ = nullptr;
    auto close = [dialog] {
      webkit_script_dialog_close(dialog);
      webkit_script_dialog_unref(dialog);
    };
    if (TaskThreads::Get().CurrentlyOn(TID_UI) || !TaskThreads::Get().Post(TID_UI, close))
      close();
  }
}

void JSDialogCallbackImpl::Continue(bool success, const CefString& user_input) {
  std::string input = user_input.ToString();
  if (!TaskThreads::Get().CurrentlyOn(TID_UI)) {
    CefRefPtr<JSDialogCallbackImpl> self(this);
    TaskThreads::Get().Post(TID_UI, [self, success, input] { self->Finish(success, input); });
    return;
  }
  Finish(success, input);
}

void JSDialogCallbackImpl::SignalReturned(bool handled) {
  in_signal_ = false;
  if ((answered_ || !handled) && dialog_) {
    answered_ = true;
    // Answered while the web engine was waiting in the signal: it closes the dialog itself.
    webkit_script_dialog_unref(dialog_);
    dialog_ = nullptr;
  }
}

void JSDialogCallbackImpl::Finish(bool success, const std::string& user_input) {
  if (!dialog_ || answered_)
    return;
  answered_ = true;
  WebKitScriptDialog* dialog = dialog_;
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, success);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Cancel leaves the text unset, so the page's prompt() returns null.
      if (success)
        webkit_script_dialog_prompt_set_text(dialog, user_input.c_str());
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
  }
  if (in_signal_)
    return;
  dialog_ = nullptr;
  webkit_script_dialog_close(dialog);
  webkit_script_dialog_unref(dialog);
}

}  // namespace engine
