// Creation, popups and closing of browsers.
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_values.h"
#include "include/internal/cef_linux.h"
#include "include/internal/cef_settings.h"
#include "include/internal/cef_types.h"

class CefClient;

// Called on the UI thread.
class CefLifeSpanHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_window_open_disposition_t WindowOpenDisposition;

  // A page opens a new window. Return true to cancel it. Otherwise the popup becomes a
  // browser of its own, created with window_info, client and settings as the handler
  // leaves them (by default: a top-level window and the opener's client).
  virtual bool OnBeforePopup(CefRefPtr<CefBrowser> /*browser*/,
                             CefRefPtr<CefFrame> /*frame*/,
                             const CefString& /*target_url*/,
                             const CefString& /*target_frame_name*/,
                             WindowOpenDisposition /*target_disposition*/,
                             bool /*user_gesture*/,
                             const CefPopupFeatures& /*popupFeatures*/,
                             CefWindowInfo& /*windowInfo*/,
                             CefRefPtr<CefClient>& /*client*/,
                             CefBrowserSettings& /*settings*/,
                             CefRefPtr<CefDictionaryValue>& /*extra_info*/,
                             bool* /*no_javascript_access*/) {
    return false;
  }
  virtual void OnAfterCreated(CefRefPtr<CefBrowser> /*browser*/) {}
  // The browser is about to close. False lets the engine close the browser's top-level
  // window (which asks that window's delete-event first); true means the client closes
  // it itself.
  virtual bool DoClose(CefRefPtr<CefBrowser> /*browser*/) { return false; }
  // The browser has gone; called once per browser, last of its callbacks.
  virtual void OnBeforeClose(CefRefPtr<CefBrowser> /*browser*/) {}
};
