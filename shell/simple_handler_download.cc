// The client's download callbacks: downloads go to the user's download folder through
// the engine's save dialog, and a finished one is announced.
#include <cstdio>

#include "include/wrapper/cef_helpers.h"
#include "shell/download_target.h"
#include "shell/simple_handler.h"

namespace {

// A window a page opened only to start a download shows nothing: it goes when the
// download ends.
bool IsDownloadOnlyPopup(CefRefPtr<CefBrowser> browser) {
  return browser && browser->IsPopup() && !browser->HasDocument();
}

}  // namespace

void SimpleHandler::OnBeforeDownload(CefRefPtr<CefBrowser>,
                                     CefRefPtr<CefDownloadItem>,
                                     const CefString& suggested_name,
                                     CefRefPtr<CefBeforeDownloadCallback> callback) {
  CEF_REQUIRE_UI_THREAD();
  // Only the name's last component counts, so the file lands directly in the folder. The
  // save dialog lets the user confirm or change it; an existing file is replaced only
  // when the user agrees there.
  callback->Continue(DownloadTargetPath(UserDownloadFolder(), suggested_name.ToString()), true);
}

void SimpleHandler::OnDownloadUpdated(CefRefPtr<CefBrowser> browser,
                                      CefRefPtr<CefDownloadItem> download_item,
                                      CefRefPtr<CefDownloadItemCallback>) {
  CEF_REQUIRE_UI_THREAD();
  if (download_item->IsComplete()) {
    if (IsDownloadOnlyPopup(browser))
      PlatformCloseWindow(browser);
    std::printf("download_item IsComplete.\n");
    std::fflush(stdout);
    PlatformRunAlert(browser, "信息", "下载完成", {"确定"});
  } else if (download_item->IsCanceled()) {
    if (IsDownloadOnlyPopup(browser))
      PlatformCloseWindow(browser);
  }
}
