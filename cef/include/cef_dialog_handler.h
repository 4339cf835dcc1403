// File chooser dialogs of a browser.
#pragma once

#include <vector>

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/internal/cef_types.h"

// Ends a file dialog the client showed.
class CefFileDialogCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(int selected_accept_filter, const std::vector<CefString>& file_paths) = 0;
  virtual void Cancel() = 0;
};

// Called on the UI thread.
class CefDialogHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_file_dialog_mode_t FileDialogMode;

  // True when the client shows the dialog and answers through the callback; false
  // lets the engine show its own.
  virtual bool OnFileDialog(CefRefPtr<CefBrowser> /*browser*/,
                            FileDialogMode /*mode*/,
                            const CefString& /*title*/,
                            const CefString& /*default_file_path*/,
                            const std::vector<CefString>& /*accept_filters*/,
                            int /*selected_accept_filter*/,
                            CefRefPtr<CefFileDialogCallback> /*callback*/) {
    return false;
  }
};
