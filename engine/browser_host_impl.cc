/*
 * Joins a WebKitGTK web view to the CEF browser interface: client calls go down to the view, and
 * the view's signals come back as calls on the client's handlers. Create builds the view, connects
 * its signals, places it in a window and enters the browser in a registry, whose reference keeps
 * it alive until the view is destroyed. A close may pass through StartClose and ProceedWithClose,
 * and it ends in OnViewDestroyed, with close_proceeding_ and closed_ stopping a second run. The
 * view belongs to the UI thread, so commands from other threads are posted there, while queries
 * such as CanGoBack give a neutral answer elsewhere.
 */
#include "engine/browser_host_impl.h"
#include "engine/devtools_window.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/browser_process.h"
#include "engine/console_text.h"
#include "engine/context_menu.h"
#include "engine/error_codes.h"
#include "engine/file_dialog_callback.h"
#include "engine/js_dialog_callback.h"
#include "engine/key_events.h"
#include "engine/process_messages.h"
#include "engine/request_context_impl.h"
#include "engine/soup_headers.h"
#include "engine/task_threads.h"
#include "engine/url_routing.h"
#include "engine/zoom.h"
#include "include/internal/cef_request_internal.h"

namespace engine {
namespace {

// Name of the object data in which a view carries a plain pointer to its browser. The constructor
// sets it, FromView reads it and the destructor clears it; it holds no reference, so it does not
// keep the browser alive.
constexpr char kBrowserKey[] = "velmora-browser";
// Width and height fall back separately: bounds of 1024 by 0 give a window of 1024 by 600.
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

// Open browsers, oldest first. UI thread only.
std::vector<CefRefPtr<BrowserHostImpl>>& Registry() {
  // The vector is allocated once and not deleted, so no destructor releases browsers while the
  // process exits. A browser leaves it in OnViewDestroyed.
  static auto* registry = new std::vector<CefRefPtr<BrowserHostImpl>>();
  return *registry;
}

bool OnUI() {
  return TaskThreads::Get().CurrentlyOn(TID_UI);
}

// Builds the client's view of a navigation. The fields are filled before the request is marked
// read-only, so a new setter belongs above that call. A missing address becomes an empty one and a
// missing method becomes GET.
CefRefPtr<CefRequest> RequestFor(WebKitURIRequest* uri_request,
                                 cef_resource_type_t type,
                                 cef_transition_type_t transition) {
  CefRefPtr<CefRequest> request = cef_internal::CreateEngineRequest(0, type, transition);
  const char* uri = webkit_uri_request_get_uri(uri_request);
  request->SetURL(OriginalUriFor(uri ? uri : ""));
  const char* method = webkit_uri_request_get_http_method(uri_request);
  request->SetMethod(method ? method : "GET");
  request->SetHeaderMap(HeaderMapFromSoup(webkit_uri_request_get_http_headers(uri_request)));
  cef_internal::SetRequestReadOnly(request, true);
  return request;
}

// Levels other than 2, 3 and 4 are reported as INFO, so a value this switch does not know, say 7,
// still reaches the client instead of being dropped.
cef_log_severity_t SeverityFor(unsigned level) {
  // The web process forwards WebKitConsoleMessageLevel values.
  switch (level) {
    case 2:  // WARNING
      return LOGSEVERITY_WARNING;
    case 3:  // ERROR
      return LOGSEVERITY_ERROR;
    case 4:  // DEBUG
      return LOGSEVERITY_DEBUG;
    default:  // INFO, LOG
      return LOGSEVERITY_INFO;
  }
}

}  // namespace

// Calls from other threads are carried to the UI thread.
#define RUN_ON_UI(call)                                   \
  if (!OnUI()) {                                          \
    CefRefPtr<BrowserHostImpl> self(this);                \
    TaskThreads::Get().Post(TID_UI, [=] { self->call; }); \
    return;                                               \
  }

// Returns null before the browser process exists or when called off the UI thread, so callers must
// test the result. With related_view the settings argument is not used, because the new view takes
// over the opener's settings.
CefRefPtr<BrowserHostImpl> BrowserHostImpl::Create(const CefWindowInfo& window_info,
                                                   CefRefPtr<CefClient> client,
                                                   const CefBrowserSettings& settings,
                                                   WebKitWebView* related_view,
                                                   bool is_popup) {
  BrowserProcess* process = BrowserProcess::Get();
  if (!process || !OnUI())
    return nullptr;
  // The client can still be null after this, so later code tests it before asking for a handler.
  if (!client)
    client = process->DefaultClient();

  WebKitWebView* view;
  if (related_view) {
    // Shares the opener's web process, settings and user content, as window.open needs.
    view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(related_view));
  } else {
    WebKitSettings* view_settings = process->NewViewSettings(settings);
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", process->context(),
                                        "settings", view_settings, nullptr));
    // The view took its own reference to the settings when it was constructed, so the one from
    // NewViewSettings is given up here.
    g_object_unref(view_settings);
  }
  // A new widget starts with a floating reference. Sinking it makes the browser an owner in its
  // own right, so the view outlives its removal from a container; the destructor gives this
  // reference back.
  g_object_ref_sink(view);

  CefRefPtr<BrowserHostImpl> browser = new BrowserHostImpl(client, view, is_popup);
  browser->opener_view_ = related_view;
  // Signals are connected before the view is placed and shown, so a signal raised by that work
  // finds its handler.
  browser->ConnectSignals();
  browser->Place(window_info);
  // Registered before OnAfterCreated, so a client that looks the browser up from that callback
  // with FromIdentifier or All already finds it.
  Registry().push_back(browser);

  if (client) {
    if (CefRefPtr<CefLifeSpanHandler> handler = client->GetLifeSpanHandler())
      handler->OnAfterCreated(browser.get());
  }
  return browser;
}

CefRefPtr<BrowserHostImpl> BrowserHostImpl::FromView(WebKitWebView* view) {
  if (!view)
    return nullptr;
  // A view that was not made by Create has no such data, and the result is then null.
  return static_cast<BrowserHostImpl*>(g_object_get_data(G_OBJECT(view), kBrowserKey));
}

CefRefPtr<BrowserHostImpl> BrowserHostImpl::FromIdentifier(int identifier) {
  // Closed browsers are not found, even while someone still holds a reference, because
  // OnViewDestroyed takes them out of the registry.
  for (const CefRefPtr<BrowserHostImpl>& browser : Registry()) {
    if (browser->identifier_ == identifier)
      return browser;
  }
  return nullptr;
}

std::vector<CefRefPtr<BrowserHostImpl>> BrowserHostImpl::All() {
  // Hands out a copy with references of its own, so a caller may close browsers while walking the
  // list without the list changing under it.
  return Registry();
}

// The identifier is the view's page id, and it also serves as the identifier of the main frame.
// The view gets a bare pointer back to the browser, so the two do not hold each other alive in a
// cycle.
BrowserHostImpl::BrowserHostImpl(CefRefPtr<CefClient> client, WebKitWebView* view, bool is_popup)
    : identifier_(static_cast<int>(webkit_web_view_get_page_id(view))),
      client_(client),
      view_(view),
      is_popup_(is_popup) {
  main_frame_ = new FrameImpl(this);
  g_object_set_data(G_OBJECT(view_), kBrowserKey, this);
}

BrowserHostImpl::~BrowserHostImpl() {
  // After an ordinary close OnViewDestroyed has already detached the frame, so Detach has to bear
  // being called twice.
  if (main_frame_)
    main_frame_->Detach();
  // Takes back the weak pointer registered on the current drag. Otherwise GLib would write null
  // into this object's memory when the drag's context goes after the browser.
  WatchDrag(nullptr);
  if (view_) {
    // GLib lets handlers and data go from any thread, so nothing reaches this object
    // from the view any more. The last reference to a browser may go on another thread
    // (a task that held it ran on the IO thread); the view itself, a widget, is let go on
    // the UI thread only.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_set_data(G_OBJECT(view_), kBrowserKey, nullptr);
    TaskThreads::Get().ReleaseOnUiThread(view_, g_object_unref);
  }
}

// The handlers receive this as a bare pointer and take no reference by being connected. That is
// why OnViewDestroyed and the destructor both disconnect by that same pointer; a handler connected
// with other data would be missed there.
void BrowserHostImpl::ConnectSignals() {
  g_signal_connect(view_, "load-changed", G_CALLBACK(&OnLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(&OnLoadFailed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(&OnLoadFailedWithTlsErrors),
                   this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(&OnNotify), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(&OnNotify), this);
  g_signal_connect(view_, "notify::is-loading", G_CALLBACK(&OnNotify), this);
  g_signal_connect(view_, "notify::estimated-load-progress", G_CALLBACK(&OnNotify), this);
  g_signal_connect(view_, "create", G_CALLBACK(&OnCreate), this);
  g_signal_connect(view_, "ready-to-show", G_CALLBACK(&OnReadyToShow), this);
  g_signal_connect(view_, "close", G_CALLBACK(&OnClose), this);
  g_signal_connect(view_, "destroy", G_CALLBACK(&OnDestroy), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(&OnScriptDialog), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&OnDecidePolicy), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&OnWebProcessTerminated), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(&OnUserMessage), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(&OnPermissionRequest), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(&OnViewContextMenu), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(&OnKey), this);
  g_signal_connect(view_, "key-release-event", G_CALLBACK(&OnKey), this);
  g_signal_connect(view_, "focus-out-event", G_CALLBACK(&OnFocusOut), this);
  // WebKit's drag handlers are on the view already; the engine's run after them.
  webkit_drag_handlers_ = std::make_unique<WebKitDragHandlers>(GTK_WIDGET(view_));
  // This hook is given no browser pointer. OnDragEmission therefore receives just a widget and
  // finds the browser through FromView.
  WebKitDragHandlers::WatchEmissions(&BrowserHostImpl::OnDragEmission);
  g_signal_connect(view_, "drag-motion", G_CALLBACK(&OnDragMotion), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(&OnDragDrop), this);
  g_signal_connect(view_, "run-file-chooser", G_CALLBACK(&OnRunFileChooser), this);
}

// Puts the view into the caller's container or into a window of its own. In the first case
// own_window_ stays null, and the closing code relies on that to know whose window it is dealing
// with.
void BrowserHostImpl::Place(const CefWindowInfo& window_info) {
  GtkWidget* view = GTK_WIDGET(view_);
  // A parent that is not a GTK container cannot take a child, so the browser then gets its own
  // window as if no parent had been given.
  if (window_info.parent_window && GTK_IS_CONTAINER(window_info.parent_window)) {
    gtk_container_add(GTK_CONTAINER(window_info.parent_window), view);
    gtk_widget_show(view);
    // The new browser takes the keyboard focus of its window, so keys reach the page.
    gtk_widget_grab_focus(view);
    return;
  }
  own_window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  std::string title = window_info.window_name.ToString();
  gtk_window_set_title(GTK_WINDOW(own_window_), title.c_str());
  const CefRect& bounds = window_info.bounds;
  gtk_window_set_default_size(GTK_WINDOW(own_window_),
                              bounds.width > 0 ? bounds.width : kDefaultWidth,
                              bounds.height > 0 ? bounds.height : kDefaultHeight);
  // A position of 0, 0 counts as not given and leaves the placing to the window manager; 0, 50
  // does move the window.
  if (bounds.x != 0 || bounds.y != 0)
    gtk_window_move(GTK_WINDOW(own_window_), bounds.x, bounds.y);
  gtk_container_add(GTK_CONTAINER(own_window_), view);
  gtk_widget_show(view);
  gtk_widget_grab_focus(view);
  // The window's close button is routed to OnOwnWindowDelete, which lets the page have its say
  // before the window goes.
  g_signal_connect(own_window_, "delete-event", G_CALLBACK(&OnOwnWindowDelete), this);
  // A popup's window appears when its page is ready (ready-to-show), sized as it asked.
  if (!is_popup_)
    gtk_widget_show(own_window_);
}

// ---- CefBrowser

bool BrowserHostImpl::CanGoBack() {
  // Off the UI thread the answer is plain false. A value is needed at once, so the question cannot
  // be posted the way the void methods post themselves.
  return view_ && OnUI() && webkit_web_view_can_go_back(view_);
}

void BrowserHostImpl::GoBack() {
  // Off the UI thread this line posts the same call and returns from the method, so the macro fits
  // void methods only and has to stand before the view is touched. The posted task copies the
  // arguments it uses and holds a reference, so the browser lives until the task has run.
  RUN_ON_UI(GoBack());
  if (view_ && !closed_) {
    // OnLoadFailed compares this count before and after calling the client to learn whether the
    // client began a navigation. A method that starts one has to raise it, or the engine's error
    // page would replace what the client loads.
    ++navigations_started_;
    webkit_web_view_go_back(view_);
  }
}

bool BrowserHostImpl::CanGoForward() {
  return view_ && OnUI() && webkit_web_view_can_go_forward(view_);
}

void BrowserHostImpl::GoForward() {
  RUN_ON_UI(GoForward());
  if (view_ && !closed_) {
    ++navigations_started_;
    webkit_web_view_go_forward(view_);
  }
}

bool BrowserHostImpl::IsLoading() {
  return view_ && OnUI() && webkit_web_view_is_loading(view_);
}

void BrowserHostImpl::Reload() {
  RUN_ON_UI(Reload());
  if (view_ && !closed_) {
    ++navigations_started_;
    webkit_web_view_reload(view_);
  }
}

void BrowserHostImpl::ReloadIgnoreCache() {
  RUN_ON_UI(ReloadIgnoreCache());
  if (view_ && !closed_) {
    ++navigations_started_;
    webkit_web_view_reload_bypass_cache(view_);
  }
}

void BrowserHostImpl::StopLoad() {
  RUN_ON_UI(StopLoad());
  // Stopping is not a navigation and is not counted, so a client that merely stops the load inside
  // OnLoadError still gets the engine's error page.
  if (view_ && !closed_)
    webkit_web_view_stop_loading(view_);
}

bool BrowserHostImpl::IsSame(CefRefPtr<CefBrowser> that) {
  return that && that->GetIdentifier() == identifier_;
}

bool BrowserHostImpl::HasDocument() {
  return has_document_ && !closed_;
}

CefRefPtr<CefFrame> BrowserHostImpl::GetMainFrame() {
  // The frame object outlives the close as a member, but callers get null from the moment closed_
  // is set, which is already the case during OnBeforeClose.
  return closed_ ? nullptr : main_frame_;
}

CefRefPtr<CefFrame> BrowserHostImpl::GetFrame(int64_t identifier) {
  // The main frame is the one frame known here, under the browser's own identifier: in browser 5,
  // GetFrame(5) gives the main frame and GetFrame(6) gives null.
  return identifier == identifier_ ? GetMainFrame() : nullptr;
}

CefRefPtr<CefFrame> BrowserHostImpl::GetFrame(const CefString& name) {
  // The main frame goes by the empty name, in step with the single empty string that GetFrameNames
  // reports.
  return name.empty() ? GetMainFrame() : nullptr;
}

void BrowserHostImpl::GetFrameIdentifiers(std::vector<int64_t>& identifiers) {
  identifiers.clear();
  if (!closed_)
    identifiers.push_back(identifier_);
}

void BrowserHostImpl::GetFrameNames(std::vector<CefString>& names) {
  names.clear();
  if (!closed_)
    names.push_back(CefString());
}

// ---- CefBrowserHost

void BrowserHostImpl::CloseBrowser(bool force_close) {
  // Always carried out later on the UI thread, never inside the caller: a client that
  // closes each browser of its list must not see the list change under it.
  CefRefPtr<BrowserHostImpl> self(this);
  TaskThreads::Get().Post(TID_UI, [self, force_close] { self->StartClose(force_close); });
}

void BrowserHostImpl::StartClose(bool force_close) {
  // close_proceeding_ is not set in this method but in ProceedWithClose. A page that refused to go
  // can therefore be asked again by a later call.
  if (closed_ || close_proceeding_)
    return;
  close_requested_ = true;
  if (force_close) {
    ProceedWithClose();
    return;
  }
  // The page's beforeunload handler runs; when it lets the page go the view emits
  // "close", which continues in ProceedWithClose. A refusal leaves everything as it was.
  webkit_web_view_try_close(view_);
}

// Answers whether the browser is already on its way out. The first call starts a close that the
// page may refuse and returns false; once ProceedWithClose has begun, later calls return true. Off
// the UI thread it returns false and starts nothing.
bool BrowserHostImpl::TryCloseBrowser() {
  if (!OnUI())
    return false;
  if (closed_ || close_proceeding_)
    return true;
  StartClose(false);
  return false;
}

// Reached from a forced StartClose and from the view's "close" signal. The page has no further say
// here; the client's DoClose decides who takes the window down.
void BrowserHostImpl::ProceedWithClose() {
  if (close_proceeding_ || closed_)
    return;
  // Set before DoClose is called, so a client that asks for another close from inside that
  // callback does not start a second round.
  close_proceeding_ = true;
  // Destroying the widget below runs OnViewDestroyed at once, and that drops the registry's
  // reference. This one keeps the object alive until the method returns.
  CefRefPtr<BrowserHostImpl> self(this);
  bool client_closes = false;
  if (client_) {
    if (CefRefPtr<CefLifeSpanHandler> handler = client_->GetLifeSpanHandler())
      client_closes = handler->DoClose(this);
  }
  // When DoClose returns true the client has taken over and must bring the window down itself. The
  // second test covers a client that destroyed the view inside DoClose, after which there is
  // nothing left to close.
  if (client_closes || closed_)
    return;
  if (own_window_) {
    // Destroying the window takes the view with it, and the view's "destroy" signal leads to
    // OnViewDestroyed. No delete-event is raised on this path, so OnOwnWindowDelete is not asked.
    gtk_widget_destroy(own_window_);
    return;
  }
  // A browser inside the application's window: that window is asked to close, as its
  // own close button would, and the browser ends when the window (and so the view) goes.
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  if (toplevel && gtk_widget_is_toplevel(toplevel) && GTK_IS_WINDOW(toplevel) &&
      toplevel != GTK_WIDGET(view_)) {
    gtk_window_close(GTK_WINDOW(toplevel));
  } else {
    gtk_widget_destroy(GTK_WIDGET(view_));
  }
}

// Ends the browser without asking the page or calling DoClose. The client still gets
// OnBeforeClose, because the destroyed view leads to OnViewDestroyed.
void BrowserHostImpl::DestroyNow() {
  if (closed_)
    return;
  // Both flags are set first, so a close request that arrives while the widgets are coming down is
  // ignored.
  close_requested_ = close_proceeding_ = true;
  if (own_window_)
    gtk_widget_destroy(own_window_);
  else if (view_)
    gtk_widget_destroy(GTK_WIDGET(view_));
}

// The common end of the closing paths, run when the view emits "destroy", whether the engine or
// the application destroyed it.
void BrowserHostImpl::OnViewDestroyed() {
  if (closed_)
    return;
  // Set before anything else, since the steps below can lead back into this object. view_ itself
  // stays set until the destructor, which is why other methods test closed_ as well as view_.
  closed_ = true;
  // Erasing the registry entry may drop the last other reference, and members are still used after
  // that.
  CefRefPtr<BrowserHostImpl> self(this);
  g_signal_handlers_disconnect_by_data(view_, this);
  if (own_window_) {
    g_signal_handlers_disconnect_by_data(own_window_, this);
    GtkWidget* window = own_window_;
    // The pointer is cleared before the window is destroyed, so code that runs during the
    // destruction does not find a window that is going away.
    own_window_ = nullptr;
    // When the window's own destruction brought the view down, the window is already on its way
    // and must not be destroyed a second time from here.
    if (!gtk_widget_in_destruction(window))
      gtk_widget_destroy(window);
  }
  webkit_drag_handlers_.reset();
  WatchDrag(nullptr);
  auto& registry = Registry();
  // Removed before OnBeforeClose, so a client that counts the open browsers in that callback, for
  // instance to quit after the last one, no longer sees this one.
  registry.erase(std::remove(registry.begin(), registry.end(), self), registry.end());
  if (client_) {
    if (CefRefPtr<CefLifeSpanHandler> handler = client_->GetLifeSpanHandler())
      handler->OnBeforeClose(this);
  }
  // Detached last, so a frame the client has kept is still attached while OnBeforeClose runs.
  main_frame_->Detach();
}

void BrowserHostImpl::SetFocus(bool focus) {
  RUN_ON_UI(SetFocus(focus));
  if (focus && view_ && !closed_)
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

CefRefPtr<CefRequestContext> BrowserHostImpl::GetRequestContext() {
  return GlobalRequestContext();
}

double BrowserHostImpl::GetZoomLevel() {
  if (!view_ || !OnUI())
    return 0.0;
  // WebKit stores a magnification factor, where 1.0 is full size, while the client works in
  // levels. Reading and setting must use the matching pair of conversions, or a level read back
  // would differ from the one that was set.
  return ZoomLevelForFactor(webkit_web_view_get_zoom_level(view_));
}

void BrowserHostImpl::SetZoomLevel(double zoom_level) {
  RUN_ON_UI(SetZoomLevel(zoom_level));
  if (view_ && !closed_)
    webkit_web_view_set_zoom_level(view_, ZoomFactorForLevel(zoom_level));
}

void BrowserHostImpl::StartDownload(const CefString& url) {
  RUN_ON_UI(StartDownload(url));
  if (view_ && !closed_) {
    // The returned reference belongs to the caller. The browser does not follow the download from
    // here, so it is dropped at once.
    WebKitDownload* download = webkit_web_view_download_uri(view_, url.ToString().c_str());
    if (download)
      g_object_unref(download);
  }
}

void BrowserHostImpl::Print() {
  RUN_ON_UI(Print());
  if (!view_ || closed_)
    return;
  WebKitPrintOperation* operation = webkit_print_operation_new(view_);
  // The topmost widget need not be a window. The print dialog then opens without a parent.
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  webkit_print_operation_run_dialog(operation,
                                    GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
  g_object_unref(operation);
}

void BrowserHostImpl::ShowDevTools(const CefWindowInfo& window_info,
                                   CefRefPtr<CefClient> client,
                                   const CefBrowserSettings& settings,
                                   const CefPoint& inspect_element_at) {
  (void)window_info;
  (void)client;
  (void)settings;
  (void)inspect_element_at;
  // The arguments have no effect here, so the posted call passes empty ones instead of copying the
  // caller's.
  RUN_ON_UI(ShowDevTools(CefWindowInfo(), nullptr, CefBrowserSettings(), CefPoint()));
  if (view_ && !closed_)
    ShowInspectorWindow(view_);
}

void BrowserHostImpl::CloseDevTools() {
  RUN_ON_UI(CloseDevTools());
  if (view_ && !closed_)
    webkit_web_inspector_close(webkit_web_view_get_inspector(view_));
}

bool BrowserHostImpl::HasDevTools() {
  if (!view_ || !OnUI() || closed_)
    return false;
  // The inspector object exists for every view, but its own web view is null while it is not
  // showing, and that tells the two states apart.
  return webkit_web_inspector_get_web_view(webkit_web_view_get_inspector(view_)) != nullptr;
}

void BrowserHostImpl::WasHidden(bool hidden) {
  RUN_ON_UI(WasHidden(hidden));
  if (view_ && !closed_)
    gtk_widget_set_visible(GTK_WIDGET(view_), !hidden);
}

// ---- signal handlers

void BrowserHostImpl::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
  // The client may close the browser from inside a callback, which can drop the registry's
  // reference. Holding one for the length of the handler keeps self usable afterwards; the other
  // handlers that call the client do the same.
  CefRefPtr<BrowserHostImpl> self(static_cast<BrowserHostImpl*>(self_ptr));
  CefRefPtr<CefLoadHandler> handler = self->client_ ? self->client_->GetLoadHandler() : nullptr;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // A new load starts with a clean slate, so a certificate error left from an earlier load
      // cannot be reported for this one.
      self->committed_ = false;
      self->pending_tls_error_ = 0;
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
    case WEBKIT_LOAD_COMMITTED:
      // committed_ belongs to the current load and pairs OnLoadStart with OnLoadEnd. has_document_
      // stays true once a first page has arrived.
      self->committed_ = true;
      self->has_document_ = true;
      if (handler)
        handler->OnLoadStart(self.get(), self->main_frame_.get(), TT_EXPLICIT);
      break;
    case WEBKIT_LOAD_FINISHED: {
      // WebKit also emits "finished" after a load that failed before it was committed. The client
      // saw no OnLoadStart for such a load, so it gets no OnLoadEnd either.
      if (!self->committed_)
        break;
      self->committed_ = false;
      // The status stays 0 when the main resource has no response to read it from.
      int status = 0;
      if (WebKitWebResource* resource = webkit_web_view_get_main_resource(self->view_)) {
        if (WebKitURIResponse* response = webkit_web_resource_get_response(resource))
          status = static_cast<int>(webkit_uri_response_get_status_code(response));
      }
      if (handler)
        handler->OnLoadEnd(self.get(), self->main_frame_.get(), status);
      break;
    }
  }
}

gboolean BrowserHostImpl::OnLoadFailed(WebKitWebView*,
                                       WebKitLoadEvent event,
                                       gchar* uri,
                                       GError* error,
                                       gpointer self_ptr) {
  CefRefPtr<BrowserHostImpl> self(static_cast<BrowserHostImpl*>(self_ptr));
  cef_errorcode_t code = ErrorCodeForLoadError(error, event == WEBKIT_LOAD_COMMITTED);
  // WebKit words a well-formed address of a scheme it has no handler for as an address it
  // "cannot show"; clients know that as an unknown scheme.
  if (code == ERR_INVALID_URL && uri && g_uri_peek_scheme(uri))
    code = ERR_UNKNOWN_URL_SCHEME;
  // The certificate error noted by OnLoadFailedWithTlsErrors says more than the general error of
  // this signal, so it wins. It is cleared right after, even when no client listens.
  if (self->pending_tls_error_)
    code = static_cast<cef_errorcode_t>(self->pending_tls_error_);
  self->pending_tls_error_ = 0;
  CefRefPtr<CefLoadHandler> handler = self->client_ ? self->client_->GetLoadHandler() : nullptr;
  if (!handler)
    return FALSE;
  // If the count is 7 here and the client calls Reload inside OnLoadError, it is 8 afterwards and
  // the method returns TRUE. If it is still 7, FALSE lets WebKit show its error page.
  unsigned before = self->navigations_started_;
  self->reporting_load_error_ = true;
  handler->OnLoadError(self.get(), self->main_frame_.get(), code, ErrorCodeName(code),
                       OriginalUriFor(uri ? uri : ""));
  self->reporting_load_error_ = false;
  // When the client loaded a page of its own, the web engine's error page stays away.
  return self->navigations_started_ != before ? TRUE : FALSE;
}

gboolean BrowserHostImpl::OnLoadFailedWithTlsErrors(WebKitWebView*,
                                                    gchar*,
                                                    GTlsCertificate*,
                                                    GTlsCertificateFlags errors,
                                                    gpointer self_ptr) {
  auto* self = static_cast<BrowserHostImpl*>(self_ptr);
  // Reported through the load-failed signal that follows.
  self->pending_tls_error_ = ErrorCodeForTlsFlags(errors);
  // TRUE would count the failure as handled and keep load-failed from being emitted, and the
  // client would then never hear of the error.
  return FALSE;
}

void BrowserHostImpl::OnNotify(GObject*, GParamSpec* pspec, gpointer self_ptr) {
  CefRefPtr<BrowserHostImpl> self(static_cast<BrowserHostImpl*>(self_ptr));
  if (!self->client_ || self->closed_)
    return;
  const char* name = g_param_spec_get_name(pspec);
  WebKitWebView* view = self->view_;
  // Handled ahead of the display handler test because it goes to the load handler. A client
  // without a display handler still learns when loading starts and stops.
  if (g_strcmp0(name, "is-loading") == 0) {
    if (CefRefPtr<CefLoadHandler> handler = self->client_->GetLoadHandler()) {
      handler->OnLoadingStateChange(self.get(), webkit_web_view_is_loading(view),
                                    webkit_web_view_can_go_back(view),
                                    webkit_web_view_can_go_forward(view));
    }
    return;
  }
  CefRefPtr<CefDisplayHandler> display = self->client_->GetDisplayHandler();
  if (!display)
    return;
  if (g_strcmp0(name, "title") == 0) {
    const char* title = webkit_web_view_get_title(view);
    display->OnTitleChange(self.get(), title ? title : "");
  } else if (g_strcmp0(name, "uri") == 0) {
    const char* uri = webkit_web_view_get_uri(view);
    display->OnAddressChange(self.get(), self->main_frame_.get(), OriginalUriFor(uri ? uri : ""));
  } else if (g_strcmp0(name, "estimated-load-progress") == 0) {
    display->OnLoadingProgressChange(self.get(), webkit_web_view_get_estimated_load_progress(view));
  }
}

// Answers window.open and links that want a new window. Returning null refuses the popup;
// otherwise the new view is made as a relative of the opener, which WebKit requires of a view
// returned from this signal.
GtkWidget* BrowserHostImpl::OnCreate(WebKitWebView* view,
                                     WebKitNavigationAction* action,
                                     gpointer self_ptr) {
  CefRefPtr<BrowserHostImpl> self(static_cast<BrowserHostImpl*>(self_ptr));
  if (self->closed_)
    return nullptr;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const char* frame_name = webkit_navigation_action_get_frame_name(action);
  bool user_gesture = webkit_navigation_action_is_user_gesture(action);

  CefWindowInfo window_info;
  // The popup starts out with its opener's client. OnBeforePopup may replace it, along with the
  // window details and settings, before Create uses them.
  CefRefPtr<CefClient> client = self->client_;
  CefBrowserSettings settings;
  CefRefPtr<CefDictionaryValue> extra_info;
  CefPopupFeatures features;
  bool no_javascript_access = false;
  if (self->client_) {
    if (CefRefPtr<CefLifeSpanHandler> handler = self->client_->GetLifeSpanHandler()) {
      if (handler->OnBeforePopup(self.get(), self->main_frame_.get(), uri ? uri : "",
                                 frame_name ? frame_name : "", WOD_NEW_FOREGROUND_TAB, user_gesture,
                                 features, window_info, client, settings, extra_info,
                                 &no_javascript_access)) {
        return nullptr;
      }
    }
  }
  CefRefPtr<BrowserHostImpl> popup = Create(window_info, client, settings, view, true);
  if (!popup)
    return nullptr;
  // The web engine adopts the returned reference; the browser keeps its own.
  return GTK_WIDGET(g_object_ref(popup->view_));
}

void BrowserHostImpl::OnReadyToShow(WebKitWebView* view, gpointer self_ptr) {
  auto* self = static_cast<BrowserHostImpl*>(self_ptr);
  // A popup placed in the application's container has no window of its own and was shown in Place,
  // so there is nothing to size or show.
  if (!self->own_window_ || self->closed_)
    return;
  WebKitWindowProperties* properties = webkit_web_view_get_window_properties(view);
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(properties, &geometry);
  // A size counts only when both sides are given: 400 by 0 keeps the window at the size from
  // Place. For the position one positive coordinate is enough.
  if (geometry.width > 0 && geometry.height > 0)
    gtk_window_resize(GTK_WINDOW(self->own_window_), geometry.width, geometry.height);
  if (geometry.x > 0 || geometry.y > 0)
    gtk_window_move(GTK_WINDOW(self->own_window_), geometry.x, geometry.y);
  gtk_widget_show(self->own_window_);
}

// The view emits "close" when a script closes the window and when the page agrees to
// webkit_web_view_try_close, so both end in the same place.
void BrowserHostImpl::OnClose(WebKitWebView*, gpointer self_ptr) {
  CefRefPtr<BrowserHostImpl> self(static_cast<BrowserHostImpl*>(self_ptr));
  self->close_requested_ = true;
  self->ProceedWithClose();
}

void BrowserHostImpl::OnDestroy(GtkWidget*, gpointer self_ptr) {
  static_cast<BrowserHostImpl*>(self_ptr)->OnViewDestroyed();
}

gboolean BrowserHostImpl::OnOwnWindowDelete(GtkWidget*, GdkEvent*, gpointer self_ptr) {
  CefRefPtr<BrowserHostImpl> self(static_cast<BrowserHostImpl*>(self_ptr));
  // FALSE lets GTK go on and destroy the window. This is the path for a client that returned true
  // from DoClose and now closes the window: answering TRUE here would leave it open for good.
  if (self->closed_ || self->close_proceeding_)
    return FALSE;
  // The window's close button closes the browser the way a script would: the page may
  // still refuse through beforeunload.
  self->StartClose(false);
  return TRUE;
}

gboolean BrowserHostImpl::OnScriptDialog(WebKitWebView* view,
                                         WebKitScriptDialog* dialog,
                                         gpointer self_ptr) {
  CefRefPtr<BrowserHostImpl> self(static_cast<BrowserHostImpl*>(self_ptr));
  CefRefPtr<CefJSDialogHandler> handler =
      self->client_ ? self->client_->GetJSDialogHandler() : nullptr;
  // Without a handler FALSE makes WebKit show its own dialog.
  if (!handler)
    return FALSE;
  const char* message = webkit_script_dialog_get_message(dialog);
  CefRefPtr<JSDialogCallbackImpl> callback = new JSDialogCallbackImpl(dialog);
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    bool handled =
        handler->OnBeforeUnloadDialog(self.get(), message ? message : "", false, callback.get());
    // The callback is told whether the client took the dialog before the signal returns. Both
    // paths that create one do this, and a new return path must do it too.
    callback->SignalReturned(handled);
    return handled ? TRUE : FALSE;
  }
  // The beforeunload dialog has been dealt with above, so what is neither an alert nor a confirm
  // is a prompt.
  JSDialogType js_type = type == WEBKIT_SCRIPT_DIALOG_ALERT     ? JSDIALOGTYPE_ALERT
                         : type == WEBKIT_SCRIPT_DIALOG_CONFIRM ? JSDIALOGTYPE_CONFIRM
                                                                : JSDIALOGTYPE_PROMPT;
  // WebKit allows this getter for prompt dialogs alone, so the type is tested first.
  const char* default_text = type == WEBKIT_SCRIPT_DIALOG_PROMPT
                                 ? webkit_script_dialog_prompt_get_default_text(dialog)
                                 : nullptr;
  const char* origin = webkit_web_view_get_uri(view);
  bool suppress = false;
  bool handled =
      handler->OnJSDialog(self.get(), origin ? origin : "", js_type, message ? message : "",
                          default_text ? default_text : "", callback.get(), suppress);
  // A client that declines the dialog but asks for suppression gets it answered at once as
  // cancelled: confirm() in the page returns false and no dialog appears. If the client handled
  // the dialog, suppress has no effect.
  if (!handled && suppress) {
    callback->Continue(false, CefString());
    handled = true;
  }
  callback->SignalReturned(handled);
  return handled ? TRUE : FALSE;
}

gboolean BrowserHostImpl::OnDecidePolicy(WebKitWebView*,
                                         WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type,
                                         gpointer self_ptr) {
  CefRefPtr<BrowserHostImpl> self(static_cast<BrowserHostImpl*>(self_ptr));
  // Responses are settled before the client is looked at, so the download rule also holds for a
  // browser without a client.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // WebKit's own answer drops a response it cannot show unless the server called it an
    // attachment; such a response is saved instead, so nothing the bank sends is lost.
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_mime_type_supported(response_decision))
      return FALSE;
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  // A request for a new window is left to WebKit's default, which goes on to the "create" signal
  // and so to OnCreate and OnBeforePopup.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !self->client_)
    return FALSE;
  CefRefPtr<CefRequestHandler> handler = self->client_->GetRequestHandler();
  if (!handler)
    return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* uri_request = webkit_navigation_action_get_request(action);
  bool reload =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD;
  CefRefPtr<CefRequest> request =
      RequestFor(uri_request, RT_MAIN_FRAME, reload ? TT_RELOAD : TT_LINK);
  if (handler->OnBeforeBrowse(self.get(), self->main_frame_.get(), request,
                              webkit_navigation_action_is_user_gesture(action),
                              webkit_navigation_action_is_redirect(action))) {
    // The decision is settled here, so TRUE must follow; FALSE would pass an answered decision on
    // to WebKit's default handling.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void BrowserHostImpl::OnWebProcessTerminated(WebKitWebView*,
                                             WebKitWebProcessTerminationReason reason,
                                             gpointer self_ptr) {
  CefRefPtr<BrowserHostImpl> self(static_cast<BrowserHostImpl*>(self_ptr));
  CefRefPtr<CefRequestHandler> handler =
      self->client_ ? self->client_->GetRequestHandler() : nullptr;
  if (!handler)
    return;
  // Reasons other than a crash or the memory limit, such as termination through the API, are
  // reported as killed.
  TerminationStatus status = reason == WEBKIT_WEB_PROCESS_CRASHED ? TS_PROCESS_CRASHED
                             : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                 ? TS_PROCESS_OOM
                                 : TS_PROCESS_WAS_KILLED;
  handler->OnRenderProcessTerminated(self.get(), status);
}

gboolean BrowserHostImpl::OnUserMessage(WebKitWebView*,
                                        WebKitUserMessage* message,
                                        gpointer self_ptr) {
  CefRefPtr<BrowserHostImpl> self(static_cast<BrowserHostImpl*>(self_ptr));
  const char* name = webkit_user_message_get_name(message);
  if (g_strcmp0(name, kConsoleMessage) == 0) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    // The shape is checked before unpacking, because g_variant_get requires the format to match
    // the value. A malformed console message is still answered with TRUE, since no other handler
    // should take it for its own.
    if (!self->client_ || !parameters ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uayayu)")))
      return TRUE;
    guint32 level = 0;
    guint32 line = 0;
    // The "@ay" parts come out as new references, which are released below whether or not there is
    // a display handler.
    GVariant* text = nullptr;
    GVariant* source = nullptr;
    g_variant_get(parameters, "(u@ay@ayu)", &level, &text, &source, &line);
    // Texts come whole, with their length.
    auto bytes = [](GVariant* variant) {
      gsize size = 0;
      // For an empty array GLib may return null, so the string is then built from a literal.
      // Otherwise the length decides, and a zero byte inside the text does not cut it short.
      const void* data = g_variant_get_fixed_array(variant, &size, 1);
      return std::string(size ? static_cast<const char*>(data) : "", size);
    };
    if (CefRefPtr<CefDisplayHandler> display = self->client_->GetDisplayHandler()) {
      display->OnConsoleMessage(self.get(), SeverityFor(level), NormalizeConsoleText(bytes(text)),
                                CefString(bytes(source)), static_cast<int>(line));
    }
    g_variant_unref(text);
    g_variant_unref(source);
    return TRUE;
  }
  // A null result means the message is not one of the client's, and FALSE leaves it to other
  // handlers.
  if (CefRefPtr<CefProcessMessage> process_message = ProcessMessageFromUserMessage(message)) {
    if (self->client_) {
      // The first message the client sends to this page while it handles this one goes
      // back as its reply; left unanswered, the page's side hears nothing more of it.
      WebKitUserMessage* outer = std::exchange(self->message_in_hand_, message);
      self->client_->OnProcessMessageReceived(self.get(), self->main_frame_.get(), PID_RENDERER,
                                              process_message);
      // Restoring the previous value ends the time in which a message counts as a reply. Should a
      // second message be handled while the first is still in hand, the first becomes current
      // again here.
      self->message_in_hand_ = outer;
    }
    return TRUE;
  }
  return FALSE;
}

// Returns false when no message waits for an answer, and the caller then has to send its message
// in the ordinary way.
bool BrowserHostImpl::ReplyToMessageInHand(CefRefPtr<CefProcessMessage> message) {
  if (!message_in_hand_ || !message)
    return false;
  // The pointer is cleared as it is used, so a second message sent during the same callback is not
  // taken for another reply. A WebKit message can be answered once.
  webkit_user_message_send_reply(std::exchange(message_in_hand_, nullptr),
                                 UserMessageFromProcessMessage(message));
  return true;
}

// Allows camera and microphone requests when the process option is on, without asking the client.
// For other requests FALSE leaves WebKit's default, which is to deny.
gboolean BrowserHostImpl::OnPermissionRequest(WebKitWebView*,
                                              WebKitPermissionRequest* request,
                                              gpointer) {
  BrowserProcess* process = BrowserProcess::Get();
  if (process && process->options().enable_media_stream &&
      WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    webkit_permission_request_allow(request);
    return TRUE;
  }
  return FALSE;
}

gboolean BrowserHostImpl::OnKey(GtkWidget*, GdkEventKey* event, gpointer self_ptr) {
  CefRefPtr<BrowserHostImpl> self(static_cast<BrowserHostImpl*>(self_ptr));
  bool pressed = event->type == GDK_KEY_PRESS;
  // The control keys are tracked before the handler is looked at, so their state is right even if
  // the client supplies a keyboard handler later. Left and right are kept apart, so releasing one
  // while the other is held does not clear both.
  if (event->keyval == GDK_KEY_Control_L)
    self->left_control_down_ = pressed;
  else if (event->keyval == GDK_KEY_Control_R)
    self->right_control_down_ = pressed;
  CefRefPtr<CefKeyboardHandler> handler =
      self->client_ ? self->client_->GetKeyboardHandler() : nullptr;
  if (!handler || self->closed_)
    return FALSE;
  CefKeyEvent key = KeyEventFromGdk(event, self->left_control_down_, self->right_control_down_);
  bool is_shortcut = false;
  if (handler->OnPreKeyEvent(self.get(), key, reinterpret_cast<GdkEvent*>(event), &is_shortcut))
    return TRUE;
  // The web engine tells nobody whether the page used a key, so the client's second look
  // comes before the page's; a key it takes never reaches the page.
  return handler->OnKeyEvent(self.get(), key, reinterpret_cast<GdkEvent*>(event)) ? TRUE : FALSE;
}

gboolean BrowserHostImpl::OnFocusOut(GtkWidget*, GdkEvent*, gpointer self_ptr) {
  auto* self = static_cast<BrowserHostImpl*>(self_ptr);
  // Key releases while elsewhere are never seen.
  self->left_control_down_ = self->right_control_down_ = false;
  return FALSE;
}

// May be called for widgets that are not web views, or whose browser is closed, so both are sorted
// out first. It then settles whether WebKit's drag handlers may run.
void BrowserHostImpl::OnDragEmission(GtkWidget* widget, GdkDragContext* context) {
  if (!WEBKIT_IS_WEB_VIEW(widget))
    return;
  CefRefPtr<BrowserHostImpl> self = FromView(WEBKIT_WEB_VIEW(widget));
  if (!self || self->closed_ || !self->webkit_drag_handlers_)
    return;
  // A drag raises many emissions with the same context. The client is asked on the first and its
  // answer is kept in current_drag_refused_ for the rest.
  if (context != self->current_drag_) {
    // A new drag has entered: the client decides once for it.
    self->WatchDrag(context);
    // Reset for the new drag, so that without a drag handler an earlier refusal does not carry
    // over.
    self->current_drag_refused_ = false;
    CefRefPtr<CefDragHandler> handler = self->client_ ? self->client_->GetDragHandler() : nullptr;
    if (handler) {
      GdkDragAction actions = gdk_drag_context_get_actions(context);
      // The source's permitted actions are translated one by one: copy and link together give
      // DRAG_OPERATION_COPY | DRAG_OPERATION_LINK.
      uint32_t mask = DRAG_OPERATION_NONE;
      if (actions & GDK_ACTION_COPY)
        mask |= DRAG_OPERATION_COPY;
      if (actions & GDK_ACTION_LINK)
        mask |= DRAG_OPERATION_LINK;
      if (actions & GDK_ACTION_MOVE)
        mask |= DRAG_OPERATION_MOVE;
      if (actions & GDK_ACTION_PRIVATE)
        mask |= DRAG_OPERATION_PRIVATE;
      self->current_drag_refused_ = handler->OnDragEnter(self.get(), CefDragData::Create(),
                                                         static_cast<DragOperationsMask>(mask));
    }
  }
  // A refused drag never reaches WebKit, so the page sees neither dragenter nor drop.
  self->webkit_drag_handlers_->SetBlocked(self->current_drag_refused_);
}

void BrowserHostImpl::WatchDrag(GdkDragContext* context) {
  // The drag's context is watched, never kept: once it is gone a new drag's context may
  // come at the same address and must count as new.
  if (current_drag_) {
    // The old registration must go before the field is reused. Otherwise the end of the old drag
    // would write null over the pointer to the new one.
    g_object_remove_weak_pointer(G_OBJECT(current_drag_),
                                 reinterpret_cast<gpointer*>(&current_drag_));
  }
  current_drag_ = context;
  // GLib sets the field to null when the context is destroyed, so the next emission compares as a
  // new drag.
  if (current_drag_)
    g_object_add_weak_pointer(G_OBJECT(current_drag_), reinterpret_cast<gpointer*>(&current_drag_));
}

gboolean BrowserHostImpl::OnDragMotion(GtkWidget*,
                                       GdkDragContext* context,
                                       gint,
                                       gint,
                                       guint time,
                                       gpointer self_ptr) {
  auto* self = static_cast<BrowserHostImpl*>(self_ptr);
  // A drag that was not refused is left alone here, as WebKit's own handlers have answered it.
  if (context != self->current_drag_ || !self->current_drag_refused_)
    return FALSE;
  // An action of 0 tells the source that nothing can be dropped here. GTK expects this answer from
  // the handler that returns TRUE.
  gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

gboolean BrowserHostImpl::OnDragDrop(GtkWidget*,
                                     GdkDragContext* context,
                                     gint,
                                     gint,
                                     guint time,
                                     gpointer self_ptr) {
  auto* self = static_cast<BrowserHostImpl*>(self_ptr);
  if (context != self->current_drag_ || !self->current_drag_refused_)
    return FALSE;
  // A refused drop must still be finished, or the source would go on waiting. The two FALSE values
  // report failure and tell the source not to delete its data, which matters for a move.
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

gboolean BrowserHostImpl::OnRunFileChooser(WebKitWebView*,
                                           WebKitFileChooserRequest* request,
                                           gpointer self_ptr) {
  CefRefPtr<BrowserHostImpl> self(static_cast<BrowserHostImpl*>(self_ptr));
  CefRefPtr<CefDialogHandler> handler = self->client_ ? self->client_->GetDialogHandler() : nullptr;
  if (!handler)
    return FALSE;
  std::vector<CefString> filters;
  // The list ends with a null entry, and it is null altogether when the page accepts any type; the
  // filters are then empty.
  if (const gchar* const* types = webkit_file_chooser_request_get_mime_types(request)) {
    for (; *types; ++types)
      filters.emplace_back(*types);
  }
  FileDialogMode mode = webkit_file_chooser_request_get_select_multiple(request)
                            ? FILE_DIALOG_OPEN_MULTIPLE
                            : FILE_DIALOG_OPEN;
  CefRefPtr<FileDialogCallbackImpl> callback = new FileDialogCallbackImpl(request);
  bool handled =
      handler->OnFileDialog(self.get(), mode, CefString(), CefString(), filters, 0, callback.get());
  if (!handled)
    callback->Disarm();  // the web engine shows its own dialog
  // TRUE promises WebKit that the request will be answered through the callback, which a client
  // may do after this handler has returned.
  return handled ? TRUE : FALSE;
}

#undef RUN_ON_UI

}  // namespace engine
