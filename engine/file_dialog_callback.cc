/*
 * Gives a page's file chooser its one answer. Continue, Cancel, Disarm and the destructor each
 * take request_ and leave null behind, so whichever comes first decides and the later ones do
 * nothing. The WebKit calls that answer are made on the UI thread, posted there when the caller is
 * on another.
 */
#include "engine/file_dialog_callback.h"

#include <string>
#include <utility>

#include "engine/task_threads.h"

namespace engine {

FileDialogCallbackImpl::FileDialogCallbackImpl(WebKitFileChooserRequest* request)
    : request_(WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request))) {}

FileDialogCallbackImpl::~FileDialogCallbackImpl() {
  // A chooser nobody answered is cancelled.
  if (WebKitFileChooserRequest* request = std::exchange(request_, nullptr)) {
    auto finish = [request] {
      webkit_file_chooser_request_cancel(request);
      g_object_unref(request);
    };
    // If the post is refused, finish runs right here, so the request is still cancelled and its
    // reference dropped.
    if (TaskThreads::Get().CurrentlyOn(TID_UI) || !TaskThreads::Get().Post(TID_UI, finish))
      finish();
  }
}

void FileDialogCallbackImpl::Disarm() {
  if (WebKitFileChooserRequest* request = std::exchange(request_, nullptr))
    g_object_unref(request);
}

void FileDialogCallbackImpl::Continue(int, const std::vector<CefString>& file_paths) {
  std::vector<std::string> paths;
  for (const CefString& path : file_paths)
    paths.push_back(path.ToString());
  Answer(std::move(paths), false);
}

void FileDialogCallbackImpl::Cancel() {
  Answer({}, true);
}

void FileDialogCallbackImpl::Answer(std::vector<std::string> paths, bool cancel) {
  WebKitFileChooserRequest* request = std::exchange(request_, nullptr);
  if (!request)
    return;
  auto finish = [request, paths = std::move(paths), cancel] {
    // Continue with no paths counts as a cancel.
    if (cancel || paths.empty()) {
      webkit_file_chooser_request_cancel(request);
    } else {
      std::vector<const char*> files;
      for (const std::string& path : paths)
        files.push_back(path.c_str());
      // WebKit expects a null-terminated array. The pointers stay valid during the call because
      // the lambda owns the strings.
      files.push_back(nullptr);
      webkit_file_chooser_request_select_files(request, files.data());
    }
    g_object_unref(request);
  };
  if (TaskThreads::Get().CurrentlyOn(TID_UI))
    finish();
  else
    TaskThreads::Get().Post(TID_UI, finish);
}

}  // namespace engine
