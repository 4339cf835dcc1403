// Key events of a browser.
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/internal/cef_linux.h"
#include "include/internal/cef_types.h"

// Called on the UI thread. os_event is the GdkEvent* of the key press or release.
class CefKeyboardHandler : public virtual CefBaseRefCounted {
 public:
  // Before the page sees the key. True consumes it. Set *is_keyboard_shortcut to have
  // OnKeyEvent called if the page does not consume it.
  virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser> /*browser*/,
                             const CefKeyEvent& /*event*/,
                             CefEventHandle /*os_event*/,
                             bool* /*is_keyboard_shortcut*/) {
    return false;
  }
  // After the page left the key unhandled. True consumes it.
  virtual bool OnKeyEvent(CefRefPtr<CefBrowser> /*browser*/,
                          const CefKeyEvent& /*event*/,
                          CefEventHandle /*os_event*/) {
    return false;
  }
};
