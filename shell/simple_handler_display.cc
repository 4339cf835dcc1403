// The client's display callbacks: titles, addresses and console lines.
#include <cstdio>
#include <string>

#include "include/wrapper/cef_helpers.h"
#include "shell/root_window_controller.h"
#include "shell/simple_handler.h"

void SimpleHandler::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
  CEF_REQUIRE_UI_THREAD();
  if (!IsChromeRuntimeEnabled())
    PlatformTitleChange(browser, title);
}

void SimpleHandler::OnAddressChange(CefRefPtr<CefBrowser>,
                                    CefRefPtr<CefFrame> frame,
                                    const CefString& url) {
  CEF_REQUIRE_UI_THREAD();
  if (frame && frame->IsMain()) {
    std::printf("OnAddressChange %s\n", url.ToString().c_str());
    std::fflush(stdout);
  }
}

bool SimpleHandler::OnConsoleMessage(CefRefPtr<CefBrowser>,
                                     cef_log_severity_t,
                                     const CefString& message,
                                     const CefString& source,
                                     int) {
  const std::string text = message.ToString();
  // No line feed of our own: lines run together unless the message ends in one.
  std::printf("console[%s]: %s", source.ToString().c_str(), text.c_str());
  std::fflush(stdout);
  // A page that calls the assistant while the bridge does not offer it gets the
  // assistant window on its check tab.
  if (text.find("showassitant is not defined") != std::string::npos && g_rwc)
    g_rwc->showChildWindow(1);
  return true;
}
