// Browsers, their hosts and their creation.
#pragma once

#include <cstdint>
#include <vector>

#include "include/cef_base.h"
#include "include/cef_frame.h"
#include "include/cef_request_context.h"
#include "include/cef_string.h"
#include "include/cef_values.h"
#include "include/internal/cef_linux.h"
#include "include/internal/cef_settings.h"
#include "include/internal/cef_types.h"

class CefBrowserHost;
class CefClient;

// One browser: its navigation state and frames. Usable in the browser process on the UI
// thread, and in a renderer on its main thread.
class CefBrowser : public virtual CefBaseRefCounted {
 public:
  // Null in a renderer.
  virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
  virtual bool CanGoBack() = 0;
  virtual void GoBack() = 0;
  virtual bool CanGoForward() = 0;
  virtual void GoForward() = 0;
  virtual bool IsLoading() = 0;
  virtual void Reload() = 0;
  virtual void ReloadIgnoreCache() = 0;
  virtual void StopLoad() = 0;
  // Unique among the browsers of the program, and the same in the browser's renderer.
  virtual int GetIdentifier() = 0;
  virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
  // True for a browser that a page opened (window.open or a link with a target).
  virtual bool IsPopup() = 0;
  virtual bool HasDocument() = 0;
  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
  virtual CefRefPtr<CefFrame> GetFocusedFrame() = 0;
  virtual CefRefPtr<CefFrame> GetFrame(int64_t identifier) = 0;
  virtual CefRefPtr<CefFrame> GetFrame(const CefString& name) = 0;
  virtual size_t GetFrameCount() = 0;
  virtual void GetFrameIdentifiers(std::vector<int64_t>& identifiers) = 0;
  virtual void GetFrameNames(std::vector<CefString>& names) = 0;
};

// The browser process's side of a browser: its window, closing, zoom and tools. UI
// thread unless told otherwise.
class CefBrowserHost : public virtual CefBaseRefCounted {
 public:
  // Creates a browser; its OnAfterCreated follows on the UI thread. Callable from any
  // thread. False when the engine is not running.
  static bool CreateBrowser(const CefWindowInfo& window_info,
                            CefRefPtr<CefClient> client,
                            const CefString& url,
                            const CefBrowserSettings& settings,
                            CefRefPtr<CefDictionaryValue> extra_info,
                            CefRefPtr<CefRequestContext> request_context);
  // The same, on the UI thread only, answering the new browser.
  static CefRefPtr<CefBrowser> CreateBrowserSync(const CefWindowInfo& window_info,
                                                 CefRefPtr<CefClient> client,
                                                 const CefString& url,
                                                 const CefBrowserSettings& settings,
                                                 CefRefPtr<CefDictionaryValue> extra_info,
                                                 CefRefPtr<CefRequestContext> request_context);

  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // Asks the browser to close. Without force the page's beforeunload handler may refuse;
  // the client's DoClose then decides whether the window closes; OnBeforeClose follows
  // once the browser has gone.
  virtual void CloseBrowser(bool force_close) = 0;
  // Starts a close without force. True when the browser has already closed (or may close
  // at once), false while a close is under way.
  virtual bool TryCloseBrowser() = 0;
  virtual void SetFocus(bool focus) = 0;
  // The widget that shows the browser (a GtkWidget*).
  virtual CefWindowHandle GetWindowHandle() = 0;
  virtual CefWindowHandle GetOpenerWindowHandle() = 0;
  virtual bool HasView() = 0;
  virtual CefRefPtr<CefClient> GetClient() = 0;
  virtual CefRefPtr<CefRequestContext> GetRequestContext() = 0;
  // Zoom level z shows the page at 1.2^z; 0.0 is 100 %.
  virtual double GetZoomLevel() = 0;
  virtual void SetZoomLevel(double zoom_level) = 0;
  virtual void StartDownload(const CefString& url) = 0;
  virtual void Print() = 0;
  // Opens the developer tools for this browser in a window of their own.
  virtual void ShowDevTools(const CefWindowInfo& window_info,
                            CefRefPtr<CefClient> client,
                            const CefBrowserSettings& settings,
                            const CefPoint& inspect_element_at) = 0;
  virtual void CloseDevTools() = 0;
  virtual bool HasDevTools() = 0;
  virtual void WasResized() = 0;
  virtual void WasHidden(bool hidden) = 0;
  virtual void NotifyMoveOrResizeStarted() = 0;
};
