#include "shell/child_window_controller.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "shell/interface_file.h"

ChildWindowController::ChildWindowController(std::string interface_name, int width, int height)
    : interface_name_(std::move(interface_name)), width_(width), height_(height) {}

ChildWindowController::~ChildWindowController() {
  if (window_)
    gtk_widget_destroy(GTK_WIDGET(window_));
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
  // A fixed size; the close button only hides the window, the main window owns it.
  gtk_window_set_default_size(window_, width_, height_);
  gtk_widget_set_size_request(GTK_WIDGET(window_), width_, height_);
  gtk_window_set_resizable(window_, FALSE);
  g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  if (parentwindow_) {
    gtk_window_set_transient_for(window_, parentwindow_);
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER_ON_PARENT);
  }
  windowDidLoad();
  return window_;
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
