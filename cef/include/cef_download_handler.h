// Downloads of a browser.
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_download_item.h"

// Lets a download go ahead, or cancels it.
class CefBeforeDownloadCallback : public virtual CefBaseRefCounted {
 public:
  // download_path: the full target path; empty keeps the suggested name in the
  // download folder. show_dialog: let the user confirm or change it in a save dialog.
  virtual void Continue(const CefString& download_path, bool show_dialog) = 0;
};

// Controls a running download.
class CefDownloadItemCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Cancel() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
};

// Called on the UI thread.
class CefDownloadHandler : public virtual CefBaseRefCounted {
 public:
  // Call callback->Continue to let the download go ahead; a download whose callback
  // is never continued is cancelled.
  virtual void OnBeforeDownload(CefRefPtr<CefBrowser> /*browser*/,
                                CefRefPtr<CefDownloadItem> /*download_item*/,
                                const CefString& /*suggested_name*/,
                                CefRefPtr<CefBeforeDownloadCallback> /*callback*/) {}
  virtual void OnDownloadUpdated(CefRefPtr<CefBrowser> /*browser*/,
                                 CefRefPtr<CefDownloadItem> /*download_item*/,
                                 CefRefPtr<CefDownloadItemCallback> /*callback*/) {}
};
