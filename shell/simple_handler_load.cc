// The client's load callbacks: the page zoom, the error page, loading traces and
// navigation.
#include <cstdio>
#include <string>

#include "include/wrapper/cef_helpers.h"
#include "shell/error_page.h"
#include "shell/page_zoom.h"
#include "shell/root_window_controller.h"
#include "shell/simple_handler.h"

void SimpleHandler::OnLoadStart(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame>,
                                TransitionType) {
  // Whatever frame started: the main frame's address decides, so sub-frames of a page
  // keep its zoom.
  CefRefPtr<CefFrame> main_frame = browser ? browser->GetMainFrame() : nullptr;
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  if (!main_frame || !host)
    return;
  // The stored index is read afresh on every load start: a zoom the user saves applies
  // from the next page on.
  double level = PageZoomLevel(main_frame->GetURL().ToString(),
                               [] { return g_rwc ? g_rwc->GetDBType("scaleindex") : 0; });
  host->SetZoomLevel(level);
}

void SimpleHandler::OnLoadError(CefRefPtr<CefBrowser>,
                                CefRefPtr<CefFrame> frame,
                                ErrorCode error_code,
                                const CefString& error_text,
                                const CefString& failed_url) {
  CEF_REQUIRE_UI_THREAD();
  if (!frame)
    return;
  // A page handing an address over to another program (a music player, say) stays put.
  if (error_code == ERR_UNKNOWN_URL_SCHEME && frame->GetURL().ToString().starts_with("spotify:"))
    return;
  // An aborted load (the user or the page went elsewhere) is no failure.
  if (error_code == ERR_ABORTED)
    return;
  const std::string html =
      ErrorPageHtml(failed_url.ToString(), error_text.ToString(), static_cast<int>(error_code));
  frame->LoadURL(HtmlDataAddress(html));
}

void SimpleHandler::OnLoadingStateChange(CefRefPtr<CefBrowser>,
                                         bool is_loading,
                                         bool can_go_back,
                                         bool can_go_forward) {
  CEF_REQUIRE_UI_THREAD();
  std::printf("OnLoadingStateChange isLoading[%d] canGoBack[%d] canGoForward[%d]\n",
              is_loading ? 1 : 0, can_go_back ? 1 : 0, can_go_forward ? 1 : 0);
  std::fflush(stdout);
}

bool SimpleHandler::OnBeforeBrowse(CefRefPtr<CefBrowser>,
                                   CefRefPtr<CefFrame>,
                                   CefRefPtr<CefRequest>,
                                   bool,
                                   bool) {
  CEF_REQUIRE_UI_THREAD();
  // The main window's title-bar buttons take no hint from the address on this platform;
  // every navigation goes ahead.
  return false;
}
