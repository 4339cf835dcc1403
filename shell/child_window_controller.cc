#include "shell/child_window_controller.h"

#include <gtk/gtk.h>

#include <utility>

#include "shell/interface_file.h"
#include "shell/window_on_screen.h"

ChildWindowController::ChildWindowController(std::string interface_name, int width, int height)
    : interface_name_(std::move(interface_name)), width_(width), height_(height) {}

ChildWindowController::~ChildWindowController() {
  // The page goes before the window that shows it.
  vc_.reset();
  StopWaitingForParent();
  if (window_)
    gtk_widget_destroy(GTK_WIDGET(window_));
  if (contentbrowser_)
    g_object_unref(contentbrowser_);
}

void ChildWindowController::setContentbrowser(WebKitWebView* view) {
  if (view)
    g_object_ref(view);
  if (contentbrowser_)
    g_object_unref(contentbrowser_);
  contentbrowser_ = view;
}

GtkWindow* ChildWindowController::window() {
  if (loaded_)
    return window_;
  loaded_ = true;
  const InterfaceWindow loaded = LoadInterfaceWindow(interface_name_);
  if (!loaded.window)
    return nullptr;
  window_ = loaded.window;
  content_ = loaded.content;
  // A fixed size the user cannot change (given as size limits: a window that is merely not
  // resizable would take the height of a taller page); the close button only hides the
  // window, the main window owns it. The window manager is asked to offer moving and
  // closing only, and to draw no minimise or maximise button.
  gtk_window_set_default_size(window_, width_, height_);
  gtk_widget_set_size_request(content_, width_, height_);
  GdkGeometry limits{};
  limits.min_width = limits.max_width = width_;
  limits.min_height = limits.max_height = height_;
  gtk_window_set_geometry_hints(window_, nullptr, &limits,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  g_signal_connect_after(
      window_, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
        GdkWindow* gdk_window = gtk_widget_get_window(widget);
        gdk_window_set_functions(gdk_window,
                                 static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
        gdk_window_set_decorations(
            gdk_window,
            static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
      }),
      nullptr);
  // A window manager's frame is known once the window is first on screen: the frame, not
  // only the window inside it, is centred then.
  g_signal_connect(window_, "map-event", G_CALLBACK(OnMapped), this);
  if (parentwindow_) {
    gtk_window_set_transient_for(window_, parentwindow_);
    // The application's keys (Ctrl+Q) work in the child windows as in the main window.
    if (GtkApplication* app = gtk_window_get_application(parentwindow_))
      gtk_window_set_application(window_, app);
  }
  windowDidLoad();
  // Made key and brought to the front as soon as it is placed.
  wanted_ = true;
  PlaceWhenParentShown();
  return window_;
}

void ChildWindowController::PlaceWhenParentShown() {
  if (parentwindow_ && !IsOnScreen(parentwindow_)) {
    if (waiting_for_ == parentwindow_)
      return;
    StopWaitingForParent();
    waiting_for_ = parentwindow_;
    g_object_add_weak_pointer(G_OBJECT(waiting_for_), reinterpret_cast<gpointer*>(&waiting_for_));
    parent_mapped_handler_ =
        g_signal_connect(waiting_for_, "map-event", G_CALLBACK(OnParentMapped), this);
    return;
  }
  StopWaitingForParent();
  CentreOnParent();
  placed_ = true;
  if (wanted_)
    gtk_window_present(window_);
}

// static
int ChildWindowController::OnMapped(GtkWidget*, void*, ChildWindowController* self) {
  if (!self->framed_) {
    self->framed_ = true;
    self->CentreOnParent();
  }
  return FALSE;
}

// static
int ChildWindowController::OnParentMapped(GtkWidget*, void*, ChildWindowController* self) {
  self->PlaceWhenParentShown();
  return FALSE;
}

void ChildWindowController::StopWaitingForParent() {
  if (!waiting_for_)
    return;
  g_signal_handler_disconnect(waiting_for_, parent_mapped_handler_);
  g_object_remove_weak_pointer(G_OBJECT(waiting_for_), reinterpret_cast<gpointer*>(&waiting_for_));
  waiting_for_ = nullptr;
  parent_mapped_handler_ = 0;
}

void ChildWindowController::setVc(std::unique_ptr<ViewController> vc) {
  if (vc_ && content_) {
    GtkWidget* old = GTK_WIDGET(vc_->webview());
    if (old && gtk_widget_get_parent(old) == content_)
      gtk_container_remove(GTK_CONTAINER(content_), old);
  }
  vc_ = std::move(vc);
  if (vc_ && content_)
    AddPage(*vc_);
}

void ChildWindowController::AddPage(ViewController& vc) {
  if (GtkWidget* view = vc.view()) {
    gtk_container_add(GTK_CONTAINER(content_), view);
    gtk_widget_show(view);
    gtk_widget_grab_focus(view);  // keys typed into the window reach the page
  }
}

void ChildWindowController::CentreOnParent() {
  int px = 0, py = 0, pw = 0, ph = 0;
  if (parentwindow_ && gtk_widget_get_realized(GTK_WIDGET(parentwindow_))) {
    // The parent's whole window, its title bar and a window manager's frame included
    // (gtk_window_get_size leaves out a title bar the window draws itself).
    GdkRectangle frame{0, 0, 0, 0};
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(parentwindow_)), &frame);
    px = frame.x, py = frame.y, pw = frame.width, ph = frame.height;
  } else {
    // Without a parent the window is centred on its screen, so it never opens off-screen.
    GdkScreen* screen = gtk_window_get_screen(window_);
    GdkRectangle area{0, 0, 0, 0};
    GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_screen_get_display(screen));
    if (!monitor)
      monitor = gdk_display_get_monitor(gdk_screen_get_display(screen), 0);
    if (monitor)
      gdk_monitor_get_workarea(monitor, &area);
    px = area.x, py = area.y, pw = area.width, ph = area.height;
  }
  // The whole window: its frame once a window manager has framed it, else its own size.
  int width = width_, height = height_;
  if (gtk_widget_get_realized(GTK_WIDGET(window_))) {
    GdkRectangle frame{0, 0, 0, 0};
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(window_)), &frame);
    width = frame.width;
    height = frame.height;
  }
  // A window manager puts the frame's top left corner where the window is moved to.
  gtk_window_move(window_, px + (pw - width) / 2, py + (ph - height) / 2);
}

void ChildWindowController::showWindow() {
  if (GtkWindow* w = window()) {
    if (parentwindow_ && gtk_window_get_transient_for(w) != parentwindow_)
      gtk_window_set_transient_for(w, parentwindow_);
    wanted_ = true;
    if (placed_)
      gtk_window_present(w);
  }
}

void ChildWindowController::orderOut() {
  wanted_ = false;
  if (window_)
    gtk_widget_hide(GTK_WIDGET(window_));
}
