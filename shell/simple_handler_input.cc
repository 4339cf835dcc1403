// The client's keyboard and drag callbacks.
#include "include/wrapper/cef_helpers.h"
#include "shell/simple_handler.h"

namespace {

constexpr int kZeroKey = 0x30;  // the zero of the main keyboard row, not the keypad's

}  // namespace

bool SimpleHandler::OnDragEnter(CefRefPtr<CefBrowser>,
                                CefRefPtr<CefDragData>,
                                DragOperationsMask mask) {
  CEF_REQUIRE_UI_THREAD();
  // Links dragged onto the bank's pages (or anything offered as a link) are refused.
  return (mask & DRAG_OPERATION_LINK) != 0;
}

bool SimpleHandler::OnPreKeyEvent(CefRefPtr<CefBrowser>,
                                  const CefKeyEvent&,
                                  CefEventHandle,
                                  bool*) {
  return false;
}

bool SimpleHandler::OnKeyEvent(CefRefPtr<CefBrowser> browser,
                               const CefKeyEvent& event,
                               CefEventHandle) {
  const bool left_control =
      (event.modifiers & EVENTFLAG_CONTROL_DOWN) && (event.modifiers & EVENTFLAG_IS_LEFT);
  if (event.type != KEYEVENT_RAWKEYDOWN || event.windows_key_code != kZeroKey || !left_control ||
      !browser)
    return false;
  // Back to 100 %, for this page only: the next load applies the stored zoom again.
  browser->GetHost()->SetZoomLevel(0.0);
  return true;
}
