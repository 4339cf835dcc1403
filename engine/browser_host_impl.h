// A browser of the browser process over a WebKitWebView: navigation, load and display
// callbacks, popups, closing, zoom and developer tools.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "engine/drag_handlers.h"
#include "engine/frame_impl.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"

namespace engine {

class BrowserHostImpl : public CefBrowser, public CefBrowserHost {
 public:
  // Creates a browser on the UI thread with a new view (or, for a popup, the view the web
  // engine asked for) placed as window_info says, and calls OnAfterCreated.
  static CefRefPtr<BrowserHostImpl> Create(const CefWindowInfo& window_info,
                                           CefRefPtr<CefClient> client,
                                           const CefBrowserSettings& settings,
                                           WebKitWebView* related_view,
                                           bool is_popup);

  // The browser of a view, or null.
  static CefRefPtr<BrowserHostImpl> FromView(WebKitWebView* view);
  // The browser with this identifier, or null.
  static CefRefPtr<BrowserHostImpl> FromIdentifier(int identifier);
  // Every open browser, oldest first.
  static std::vector<CefRefPtr<BrowserHostImpl>> All();

  WebKitWebView* view() const { return view_; }
  // Sends a process message to the page as the reply of the message from the page that is
  // being handled now, if there is one not yet answered. UI thread. False when there is
  // none: the caller sends a message of its own.
  bool ReplyToMessageInHand(CefRefPtr<CefProcessMessage> message);
  CefRefPtr<FrameImpl> main_frame() const { return main_frame_; }
  // Counts navigations started through the layer, so a load-error handler can tell
  // whether the client loaded something in its place.
  void NoteNavigationStarted() { ++navigations_started_; }
  // True while the client hears of a failed load: a page it loads then must wait until
  // the web engine has finished with the failure, which would otherwise drop it.
  bool reporting_load_error() const { return reporting_load_error_; }
  // Ends the browser without asking (engine shutdown): destroys its view.
  void DestroyNow();

  // CefBrowser
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  bool CanGoBack() override;
  void GoBack() override;
  bool CanGoForward() override;
  void GoForward() override;
  bool IsLoading() override;
  void Reload() override;
  void ReloadIgnoreCache() override;
  void StopLoad() override;
  int GetIdentifier() override { return identifier_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override;
  bool IsPopup() override { return is_popup_; }
  bool HasDocument() override;
  CefRefPtr<CefFrame> GetMainFrame() override;
  CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
  CefRefPtr<CefFrame> GetFrame(int64_t identifier) override;
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override;
  size_t GetFrameCount() override { return closed_ ? 0 : 1; }
  void GetFrameIdentifiers(std::vector<int64_t>& identifiers) override;
  void GetFrameNames(std::vector<CefString>& names) override;

  // CefBrowserHost
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  void CloseBrowser(bool force_close) override;
  bool TryCloseBrowser() override;
  void SetFocus(bool focus) override;
  CefWindowHandle GetWindowHandle() override { return view_; }
  CefWindowHandle GetOpenerWindowHandle() override { return opener_view_; }
  bool HasView() override { return view_ != nullptr; }
  CefRefPtr<CefClient> GetClient() override { return client_; }
  CefRefPtr<CefRequestContext> GetRequestContext() override;
  double GetZoomLevel() override;
  void SetZoomLevel(double zoom_level) override;
  void StartDownload(const CefString& url) override;
  void Print() override;
  void ShowDevTools(const CefWindowInfo& window_info,
                    CefRefPtr<CefClient> client,
                    const CefBrowserSettings& settings,
                    const CefPoint& inspect_element_at) override;
  void CloseDevTools() override;
  bool HasDevTools() override;
  void WasResized() override {}
  void WasHidden(bool hidden) override;
  void NotifyMoveOrResizeStarted() override {}

 private:
  BrowserHostImpl(CefRefPtr<CefClient> client, WebKitWebView* view, bool is_popup);
  ~BrowserHostImpl() override;

  void ConnectSignals();
  void Place(const CefWindowInfo& window_info);
  // UI thread: a forced close goes straight on; otherwise the page is asked first.
  void StartClose(bool force_close);
  // The page (or a forced close) agreed to close: ask the client, then the window.
  void ProceedWithClose();
  // The view is going away: the browser's last callback.
  void OnViewDestroyed();

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView* view,
                               WebKitLoadEvent event,
                               gchar* uri,
                               GError* error,
                               gpointer self);
  static gboolean OnLoadFailedWithTlsErrors(WebKitWebView* view,
                                            gchar* uri,
                                            GTlsCertificate* certificate,
                                            GTlsCertificateFlags errors,
                                            gpointer self);
  static void OnNotify(GObject* object, GParamSpec* pspec, gpointer self);
  static GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void OnReadyToShow(WebKitWebView* view, gpointer self);
  static void OnClose(WebKitWebView* view, gpointer self);
  static void OnDestroy(GtkWidget* widget, gpointer self);
  static gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView* view,
                                 WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type,
                                 gpointer self);
  static void OnWebProcessTerminated(WebKitWebView* view,
                                     WebKitWebProcessTerminationReason reason,
                                     gpointer self);
  static gboolean OnUserMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  static gboolean OnPermissionRequest(WebKitWebView* view,
                                      WebKitPermissionRequest* request,
                                      gpointer self);
  static gboolean OnOwnWindowDelete(GtkWidget* window, GdkEvent* event, gpointer self);
  static gboolean OnKey(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean OnFocusOut(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean OnDragMotion(GtkWidget* widget,
                               GdkDragContext* context,
                               gint x,
                               gint y,
                               guint time,
                               gpointer self);
  // Before the view's handlers of a drag signal: the client decides on a new drag, and
  // WebKit's handlers are held back while the drag is refused.
  static void OnDragEmission(GtkWidget* widget, GdkDragContext* context);
  static gboolean OnDragDrop(GtkWidget* widget,
                             GdkDragContext* context,
                             gint x,
                             gint y,
                             guint time,
                             gpointer self);
  static gboolean OnRunFileChooser(WebKitWebView* view,
                                   WebKitFileChooserRequest* request,
                                   gpointer self);

  const int identifier_;
  CefRefPtr<CefClient> client_;
  WebKitWebView* view_;  // strong reference until the browser has closed
  WebKitWebView* opener_view_ = nullptr;
  GtkWidget* own_window_ = nullptr;  // the top-level window the engine made, if any
  CefRefPtr<FrameImpl> main_frame_;
  const bool is_popup_;

  bool close_requested_ = false;   // a close is under way (until the page refuses)
  bool close_proceeding_ = false;  // the page agreed; the window is being closed
  bool closed_ = false;            // OnBeforeClose has been called
  // The page's message whose handling runs now and that has no reply yet, or null.
  WebKitUserMessage* message_in_hand_ = nullptr;
  bool committed_ = false;     // the current navigation has committed
  int pending_tls_error_ = 0;  // the certificate error of the failing load, if any
  unsigned navigations_started_ = 0;
  bool reporting_load_error_ = false;
  bool has_document_ = false;       // a document has committed
  bool left_control_down_ = false;  // which Control keys are held
  bool right_control_down_ = false;
  // Makes context the drag the client has decided on (see WatchDrag), or none.
  void WatchDrag(GdkDragContext* context);

  GdkDragContext* current_drag_ = nullptr;  // weak: cleared when the context goes
  bool current_drag_refused_ = false;
  std::unique_ptr<WebKitDragHandlers> webkit_drag_handlers_;
  CefWindowInfo popup_window_info_;

  IMPLEMENT_REFCOUNTING(BrowserHostImpl);
};

}  // namespace engine
