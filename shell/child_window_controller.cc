#include "shell/child_window_controller.h"

#include <gtk/gtk.h>

#include <utility>

#include "shell/interface_file.h"

ChildWindowController::ChildWindowController(std::string interface_name, int width, int height)
    : interface_name_(std::move(interface_name)), width_(width), height_(height) {}

ChildWindowController::~ChildWindowController() {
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
  // A fixed size the user cannot change; the close button only hides the window, the main
  // window owns it. Only the close button is offered in the title bar.
  gtk_window_set_default_size(window_, width_, height_);
  gtk_widget_set_size_request(content_, width_, height_);
  gtk_window_set_resizable(window_, FALSE);
  g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  if (parentwindow_) {
    gtk_window_set_transient_for(window_, parentwindow_);
    // The application's keys (Ctrl+Q) work in the child windows as in the main window.
    if (GtkApplication* app = gtk_window_get_application(parentwindow_))
      gtk_window_set_application(window_, app);
  }
  windowDidLoad();
  CentreOnParent();
  gtk_window_present(window_);
  return window_;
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
    // The parent's whole window, its title bar included (gtk_window_get_size leaves out a
    // title bar the window draws itself).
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
  gtk_window_move(window_, px + (pw - width_) / 2, py + (ph - height_) / 2);
}

void ChildWindowController::showWindow() {
  if (GtkWindow* w = window()) {
    if (parentwindow_ && gtk_window_get_transient_for(w) != parentwindow_)
      gtk_window_set_transient_for(w, parentwindow_);
    gtk_window_present(w);
  }
}

void ChildWindowController::orderOut() {
  if (window_)
    gtk_widget_hide(GTK_WIDGET(window_));
}
