#include "shell/root_window_controller.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/deployment_settings.h"
#include "base/notification_center.h"
#include "base/res_path.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "shell/assistant_wiring.h"
#include "shell/download_indicator.h"
#include "shell/install_right.h"
#include "shell/interface_file.h"
#include "shell/modal_alert.h"
#include "shell/my_button.h"
#include "shell/page_load_trace.h"
#include "shell/root_window_rules.h"
#include "shell/simple_application.h"
#include "shell/simple_handler.h"
#include "shell/window_on_screen.h"

namespace {

// The title bar's items are this wide; their places count from its right end.
constexpr int kItemWidth = 20;

// Marks a window that hiding the application put away.
constexpr char kHiddenByApplication[] = "velmora-hidden-by-application";

std::string StartUrl() {
  if (auto url = velmora::ReadSetting(velmora::setting::kStartUrl); url && !url->empty())
    return *url;
  std::fprintf(stderr, "Velmora: no start URL; set \"%s\" in %s\n",
               std::string(velmora::setting::kStartUrl).c_str(),
               velmora::SettingsFilePath().c_str());
  return "about:blank";
}

// The main window's look: the title bar, its buttons and the line under it.
void LoadStyle(GtkWidget* widget) {
  const std::string path = GetResPath() + "RootWindowController.css";
  g_autoptr(GtkCssProvider) provider = gtk_css_provider_new();
  g_autoptr(GError) error = nullptr;
  if (!gtk_css_provider_load_from_path(provider, path.c_str(), &error)) {
    std::fprintf(stderr, "Velmora: cannot load %s: %s\n", path.c_str(), error->message);
    return;
  }
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(widget),
                                            GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The work area of the primary monitor (the first one when none is primary); empty
// without a monitor.
GdkRectangle VisibleScreenFrame() {
  GdkRectangle frame{};
  GdkDisplay* display = gdk_display_get_default();
  if (!display)
    return frame;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor)
    monitor = gdk_display_get_monitor(display, 0);
  if (monitor)
    gdk_monitor_get_workarea(monitor, &frame);
  return frame;
}

// Sizes and places the window so that the whole of it, its title bar included, covers
// `frame`. The toolkit's window size counts only the content below the title bar, so the
// window is realized first and the title bar's height is taken off before the window goes
// on screen. The position and size leave out the margin the toolkit may keep around a
// window for its shadow, which thus lies outside `frame`; without a compositor the style
// sheet gives the window no such margin, since the theme would draw it as a border.
void FitWindowTo(GtkWindow* window, const GdkRectangle& frame) {
  gtk_window_set_default_size(window, frame.width, frame.height);
  gtk_window_move(window, frame.x, frame.y);
  GtkWidget* titlebar = gtk_window_get_titlebar(window);
  if (!titlebar)
    return;
  gtk_widget_realize(GTK_WIDGET(window));
  GtkAllocation bar{};
  gtk_widget_get_allocation(titlebar, &bar);
  gtk_window_resize(window, std::max(1, frame.width), std::max(1, frame.height - bar.height));
  gtk_window_move(window, frame.x, frame.y);
}

}  // namespace

RootWindowController::RootWindowController() {
  g_rwc = this;
}

RootWindowController::~RootWindowController() {
  NotificationCenter::defaultCenter().removeObserver(this);
  awc_.reset();
  swc_.reset();
  if (window_)
    gtk_widget_destroy(GTK_WIDGET(window_));
}

GtkWindow* RootWindowController::window() {
  if (!loaded_) {
    loaded_ = true;
    const InterfaceWindow loaded = LoadInterfaceWindow("RootWindowController");
    if (!loaded.window)
      return nullptr;
    window_ = loaded.window;
    content_ = loaded.content;
    windowDidLoad();
  }
  return window_;
}

void RootWindowController::showWindow() {
  if (GtkWindow* w = window()) {
    gtk_window_present(w);
    unhideApplication();
    // The child windows stay above the main window.
    for (ChildWindowController* child : {static_cast<ChildWindowController*>(awc_.get()),
                                         static_cast<ChildWindowController*>(swc_.get())}) {
      GtkWindow* child_window = child ? child->window() : nullptr;
      if (child_window && gtk_widget_get_visible(GTK_WIDGET(child_window)))
        gtk_window_present(child_window);
    }
  }
}

bool RootWindowController::isWindowVisible() const {
  if (!window_ || !gtk_widget_get_mapped(GTK_WIDGET(window_)))
    return false;
  // Minimised, or withdrawn by the desktop behind the toolkit's back, counts as hidden.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  return gdk_window && !(gdk_window_get_state(gdk_window) &
                         (GDK_WINDOW_STATE_WITHDRAWN | GDK_WINDOW_STATE_ICONIFIED));
}

void RootWindowController::windowDidLoad() {
  // Every GTK signal of the main window is connected here.
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDeleteEvent), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(OnDestroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(OnConfigure), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(OnMapped), this);
  // The child windows wait for this window to be on screen before they centre on it.
  FollowOnScreen(window_);
  gtk_window_set_application(window_, SimpleApplication::sharedApplication()->gtk_application());
  // The menu's navigation items ("win.<name>").
  static const GActionEntry kActions[] = {
      {"goback",
       [](GSimpleAction*, GVariant*, gpointer self) {
         static_cast<RootWindowController*>(self)->goback();
       },
       nullptr,
       nullptr,
       nullptr,
       {}},
      {"goforward",
       [](GSimpleAction*, GVariant*, gpointer self) {
         static_cast<RootWindowController*>(self)->goforward();
       },
       nullptr,
       nullptr,
       nullptr,
       {}},
      {"gohome",
       [](GSimpleAction*, GVariant*, gpointer self) {
         static_cast<RootWindowController*>(self)->gohome();
       },
       nullptr,
       nullptr,
       nullptr,
       {}},
      {"reload1",
       [](GSimpleAction*, GVariant*, gpointer self) {
         static_cast<RootWindowController*>(self)->reload1();
       },
       nullptr,
       nullptr,
       nullptr,
       {}},
  };
  if (G_IS_ACTION_MAP(window_))
    g_action_map_add_action_entries(G_ACTION_MAP(window_), kActions, G_N_ELEMENTS(kActions), this);

  // No network: the user is told once, and the start goes on.
  if (!checknetwork())
    RunModalAlert(nullptr, "信息", "设备未联网，请检查网络！", {"确定"});

  NotificationCenter::defaultCenter().addObserver(this, "closesettings",
                                                  [this] { CloseSettingsHandler(); });

  // The right for later package installs; the answer is not needed here.
  fetchRight();

  // A light window whatever the desktop prefers, on a white background, with the content
  // under a compact title bar.
  // (Changing the setting reloads the theme, so it is changed only when needed.)
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window_));
  gboolean prefer_dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
  if (prefer_dark)
    g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  LoadStyle(GTK_WIDGET(window_));
  gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(window_)), "velmora-main");

  // The window covers the screen's work area; it is sized once the title bar is built.
  const GdkRectangle frame = VisibleScreenFrame();

  // The bank browser, below the title bar and its line. It is created here and now (not
  // from a task that would run only once this window and its child windows are built), so
  // that its web process starts and its page loads while the title bar's images are read
  // and the child windows are built; nothing is on screen in between.
  handler_ = new SimpleHandler();
  CefWindowInfo window_info;
  window_info.SetAsChild(content_, CefRect(0, 0, frame.width, frame.height));
  CefBrowserSettings browser_settings;
  if (!CefBrowserHost::CreateBrowserSync(window_info, handler_, StartUrl(), browser_settings,
                                         nullptr, nullptr)) {
    std::fprintf(stderr, "Velmora: the browser could not be created\n");
  }

  // The title-bar view; the items fill its height.
  titlebar_ = gtk_window_get_titlebar(window_);

  struct ButtonSpec {
    MyButton** field;
    const char* image;
    void (*action)(GtkButton*, RootWindowController*);
  };
  const ButtonSpec buttons[] = {
      {&setButton_, "setting",
       [](GtkButton*, RootWindowController* self) { self->showChildWindow(2); }},
      {&fixButton_, "help",
       [](GtkButton*, RootWindowController* self) { self->showChildWindow(1); }},
      {&homeButton_, "home", [](GtkButton*, RootWindowController* self) { self->gohome(); }},
      {&reloadButton_, "refresh", [](GtkButton*, RootWindowController* self) { self->reload1(); }},
  };
  for (const ButtonSpec& spec : buttons) {
    MyButton* button = MyButton::Create();
    button->setImgName(spec.image);
    button->setImage(spec.image);
    g_signal_connect(button->widget(), "clicked", G_CALLBACK(spec.action), this);
    *spec.field = button;
  }
  gifview_ = DownloadIndicator::Create();

  // The items follow the title bar's right end; a resize moves the indicator
  // (windowDidResize).
  if (GTK_IS_OVERLAY(titlebar_)) {
    GtkOverlay* overlay = GTK_OVERLAY(titlebar_);
    g_signal_connect(overlay, "get-child-position", G_CALLBACK(OnTitlebarChildPosition), this);
    g_signal_connect_after(overlay, "size-allocate", G_CALLBACK(OnTitlebarAllocated), this);
    gtk_overlay_add_overlay(overlay, gifview_->widget());
    for (MyButton* button : {setButton_, fixButton_, homeButton_, reloadButton_})
      gtk_overlay_add_overlay(overlay, button->widget());
  } else {
    std::fprintf(stderr, "Velmora: the main window has no title-bar view\n");
  }

  // The thin line under the title bar, above the bank browser.
  speview_ = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_style_context_add_class(gtk_widget_get_style_context(speview_), "velmora-band-line");
  if (GtkWidget* body = gtk_widget_get_parent(content_); GTK_IS_BOX(body)) {
    gtk_box_pack_start(GTK_BOX(body), speview_, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(body), speview_, 0);
  }
  gtk_widget_show(speview_);

  // The main window goes on screen before its child windows, which centre on it.
  FitWindowTo(window_, frame);
  gtk_widget_show(GTK_WIDGET(window_));

  // The assistant window checks for a client update as it loads: the hooks come first.
  InstallAssistantWindowHooks();
  awc_ = std::make_unique<AssistantWindowController>();
  attachChild(awc_.get());
  awc_->showWindow();
  TracePageLoads(GTK_WIDGET(awc_->window()), "assistant window");
  swc_ = std::make_unique<SettingsWindowController>();
  showChildWindow(1);
}

void RootWindowController::attachChild(ChildWindowController* child) {
  child->setParentwindow(window_);
  if (GtkWindow* w = child->window(); w && window_) {
    gtk_window_set_transient_for(w, window_);
    // The application's shortcuts (Ctrl+Q) work in the child windows too.
    if (!gtk_window_get_application(w))
      gtk_window_set_application(w, gtk_window_get_application(window_));
  }
}

void RootWindowController::showChildWindow(int n) {
  if (!awc_ || !swc_)
    return;
  // Attached again every time; a child window centres itself on its parent when it first
  // loads, so the parent is set before the window is touched.
  attachChild(awc_.get());
  attachChild(swc_.get());
  switch (n) {
    case 0:
      awc_->orderOut();
      swc_->orderOut();
      break;
    case 1:
      swc_->orderOut();
      awc_->showWindow();
      awc_->showcheck();
      break;
    case 2:
      awc_->orderOut();
      swc_->showWindow();
      swc_->reload();
      break;
    case 3:
      awc_->showWindow();
      swc_->showWindow();
      swc_->reload();
      break;
    case 4:
      swc_->orderOut();
      awc_->showWindow();
      awc_->showquestion();
      break;
    default:
      break;
  }
}

void RootWindowController::CloseSettingsHandler() {
  if (swc_)
    swc_->orderOut();
}

void RootWindowController::windowDidResize() {
  // The items are placed again even when only the height changed, which leaves the title
  // bar's own size as it was.
  if (titlebar_)
    gtk_widget_queue_allocate(titlebar_);
}

// static
int RootWindowController::OnConfigure(GtkWidget*,
                                      GdkEventConfigure* event,
                                      RootWindowController* self) {
  if (self->resizes_.Configured(event->width, event->height))
    self->windowDidResize();
  return FALSE;
}

// static
int RootWindowController::OnMapped(GtkWidget* widget, void*, RootWindowController* self) {
  // The size the window comes on screen with is its size at load.
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  self->resizes_.Shown(gdk_window_get_width(gdk_window), gdk_window_get_height(gdk_window));
  return FALSE;
}

// static
int RootWindowController::OnTitlebarChildPosition(GtkOverlay* overlay,
                                                  GtkWidget* child,
                                                  void* allocation,
                                                  RootWindowController* self) {
  const TitlebarPlaces places = TitlebarItemPlaces(
      gtk_widget_get_allocated_width(GTK_WIDGET(overlay)), self->resizes_.resized());
  int x = 0;
  if (self->gifview_ && child == self->gifview_->widget())
    x = places.indicator;
  else if (self->setButton_ && child == self->setButton_->widget())
    x = places.setting;
  else if (self->fixButton_ && child == self->fixButton_->widget())
    x = places.help;
  else if (self->homeButton_ && child == self->homeButton_->widget())
    x = places.home;
  else if (self->reloadButton_ && child == self->reloadButton_->widget())
    x = places.refresh;
  else
    return FALSE;
  auto* rect = static_cast<GdkRectangle*>(allocation);
  rect->x = x;
  rect->y = 0;
  rect->width = kItemWidth;
  rect->height = gtk_widget_get_allocated_height(GTK_WIDGET(overlay));
  return TRUE;
}

// static
void RootWindowController::OnTitlebarAllocated(GtkWidget*, void*, RootWindowController* self) {
  self->traceTitlebar();
}

void RootWindowController::traceTitlebar() {
  // Items are placed once they are on screen.
  if (!titlebar_ || !setButton_ || !gtk_widget_get_mapped(setButton_->widget()))
    return;
  auto x_of = [this](GtkWidget* item) {
    int x = 0;
    int y = 0;
    gtk_widget_translate_coordinates(item, titlebar_, 0, 0, &x, &y);
    return x;
  };
  char line[200];
  std::snprintf(line, sizeof line,
                "titlebar: width %d height %d setting %d help %d home %d refresh %d indicator %d",
                gtk_widget_get_allocated_width(titlebar_),
                gtk_widget_get_allocated_height(titlebar_), x_of(setButton_->widget()),
                x_of(fixButton_->widget()), x_of(homeButton_->widget()),
                x_of(reloadButton_->widget()), x_of(gifview_->widget()));
  if (traced_ == line)
    return;
  traced_ = line;
  std::printf("%s\n", line);
  std::fflush(stdout);
}

int RootWindowController::titlebarHeight() const {
  return titlebar_ ? gtk_widget_get_allocated_height(titlebar_) : 0;
}

bool RootWindowController::checknetwork() {
  const std::string host = velmora::ReadSettingOr(velmora::setting::kReachabilityHost, "");
  if (host.empty())
    return false;
  g_autoptr(GSocketConnectable) address = g_network_address_new(host.c_str(), 0);
  if (!address)
    return false;
  return g_network_monitor_can_reach(g_network_monitor_get_default(), address, nullptr, nullptr);
}

bool RootWindowController::windowShouldClose() {
  SimpleHandler* handler = SimpleHandler::GetInstance();
  // Closing is under way, or there is no bank browser whose close would end the program:
  // the window closes now.
  if (!handler || handler->closing_ || !handler->GetMainBrowser()) {
    detachWindow();
    return true;
  }
  // The question is already on screen.
  if (asking_to_close_)
    return false;
  if (checkclosestatus()) {
    asking_to_close_ = true;
    const int answer = RunModalAlert(window_, "信息", "确定关闭客户端？", {"确定", "取消"});
    asking_to_close_ = false;
    // The browsers close with force; once the main one is closing, the window is asked to
    // close again and lets itself go.
    if (answer == 0) {
      if (SimpleHandler* current = SimpleHandler::GetInstance())
        current->CloseAllBrowsers(true);
    }
    return false;
  }
  hideApplication();
  return false;
}

void RootWindowController::detachWindow() {
  NotificationCenter::defaultCenter().removeObserver(this);
  if (gifview_)
    gifview_->stopdownloadgif();
}

void RootWindowController::windowWillClose() {
  window_ = nullptr;
  content_ = nullptr;
  titlebar_ = nullptr;
  speview_ = nullptr;
  setButton_ = fixButton_ = homeButton_ = reloadButton_ = nullptr;
  gifview_ = nullptr;
  NotificationCenter::defaultCenter().removeObserver(this);
  // The child windows go with their parent; their controllers stay for the bridge.
  for (ChildWindowController* child : {static_cast<ChildWindowController*>(awc_.get()),
                                       static_cast<ChildWindowController*>(swc_.get())}) {
    if (child) {
      child->orderOut();
      child->setParentwindow(nullptr);
    }
  }
  // Without a bank browser no browser close will end the program; end it here.
  SimpleHandler* handler = SimpleHandler::GetInstance();
  if (!handler || (!handler->closing_ && !handler->GetMainBrowser()))
    CefQuitMessageLoop();
}

void RootWindowController::hideApplication() {
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    GtkWindow* w = GTK_WINDOW(item->data);
    if (gtk_window_get_window_type(w) != GTK_WINDOW_TOPLEVEL ||
        !gtk_widget_get_visible(GTK_WIDGET(w)))
      continue;
    g_object_set_data(G_OBJECT(w), kHiddenByApplication, GINT_TO_POINTER(1));
    gtk_widget_hide(GTK_WIDGET(w));
  }
  g_list_free(windows);
}

void RootWindowController::unhideApplication() {
  // The main window is already back; the others follow, above it.
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    GtkWindow* w = GTK_WINDOW(item->data);
    if (!g_object_get_data(G_OBJECT(w), kHiddenByApplication))
      continue;
    g_object_set_data(G_OBJECT(w), kHiddenByApplication, nullptr);
    if (w != window_)
      gtk_widget_show(GTK_WIDGET(w));
  }
  g_list_free(windows);
}

SimpleHandler* RootWindowController::handler() const {
  // The client goes with the last browser that uses it.
  return handler_ && SimpleHandler::GetInstance() == handler_ ? handler_ : nullptr;
}

void RootWindowController::SetZoomLevel(int index) {
  SimpleHandler* client = handler();
  CefRefPtr<CefBrowser> browser = client ? client->GetMainBrowser() : nullptr;
  if (!browser)
    return;
  const std::string url = browser->GetMainFrame()->GetURL().ToString();
  if (const auto level = ZoomLevelForIndex(index, url))
    browser->GetHost()->SetZoomLevel(*level);
}

void RootWindowController::ExecuteJS(const std::string& script) {
  SimpleHandler* client = handler();
  if (CefRefPtr<CefBrowser> browser = client ? client->GetMainBrowser() : nullptr)
    browser->GetMainFrame()->ExecuteJavaScript(script, "", 0);
}

void RootWindowController::gohome() {
  loadurl(StartUrl());
}

void RootWindowController::reload1() {
  SimpleHandler* client = handler();
  if (CefRefPtr<CefBrowser> browser = client ? client->GetMainBrowser() : nullptr)
    browser->Reload();
}

void RootWindowController::goback() {
  SimpleHandler* client = handler();
  if (CefRefPtr<CefBrowser> browser = client ? client->GetMainBrowser() : nullptr)
    browser->GoBack();
}

void RootWindowController::goforward() {
  SimpleHandler* client = handler();
  if (CefRefPtr<CefBrowser> browser = client ? client->GetMainBrowser() : nullptr)
    browser->GoForward();
}

void RootWindowController::loadurl(const std::string& url) {
  SimpleHandler* client = handler();
  if (CefRefPtr<CefBrowser> browser = client ? client->GetMainBrowser() : nullptr)
    browser->GetMainFrame()->LoadURL(url);
}

void RootWindowController::comboxClick() {
  loadurl("/res/index_CN.html");
}

void RootWindowController::startdownloadgif() {
  if (gifview_)
    gifview_->startdownloadgif();
}

void RootWindowController::stopdownloadgif() {
  if (gifview_)
    gifview_->stopdownloadgif();
}

// static
int RootWindowController::OnDeleteEvent(GtkWidget*, void*, RootWindowController* self) {
  return self->windowShouldClose() ? FALSE : TRUE;
}

// static
void RootWindowController::OnDestroy(GtkWidget*, RootWindowController* self) {
  self->windowWillClose();
}
