// Ends a page's file chooser that the client shows itself.
#pragma once

#include <webkit2/webkit2.h>

#include <vector>

#include "include/cef_dialog_handler.h"

namespace engine {

class FileDialogCallbackImpl : public CefFileDialogCallback {
 public:
  explicit FileDialogCallbackImpl(WebKitFileChooserRequest* request);
  ~FileDialogCallbackImpl() override;

  void Continue(int selected_accept_filter, const std::vector<CefString>& file_paths) override;
  void Cancel() override;
  // The client did not take the request: let go of it without answering.
  void Disarm();

 private:
  void Answer(std::vector<std::string> paths, bool cancel);

  WebKitFileChooserRequest* request_;  // referenced until answered
  IMPLEMENT_REFCOUNTING(FileDialogCallbackImpl);
};

}  // namespace engine
