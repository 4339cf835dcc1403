// The browser client's GTK side.
#include <gtk/gtk.h>

#include "shell/simple_handler.h"

void SimpleHandler::PlatformTitleChange(CefRefPtr<CefBrowser>, const CefString&) {
  // Windows keep their own titles; page titles are not shown.
}

void SimpleHandler::PlatformFocusBrowser(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<CefBrowserHost> host = browser->GetHost();
  auto* view = host ? static_cast<GtkWidget*>(host->GetWindowHandle()) : nullptr;
  if (!view || !GTK_IS_WIDGET(view))
    return;
  GtkWidget* toplevel = gtk_widget_get_toplevel(view);
  if (GTK_IS_WINDOW(toplevel)) {
    // Popups join the application, so its shortcuts (Ctrl+Q) work in their windows too.
    auto* window = GTK_WINDOW(toplevel);
    GApplication* app = g_application_get_default();
    if (app && GTK_IS_APPLICATION(app) && !gtk_window_get_application(window))
      gtk_window_set_application(window, GTK_APPLICATION(app));
    gtk_window_present(window);
  }
  gtk_widget_grab_focus(view);
}

void SimpleHandler::PlatformCloseWindow(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  auto* view = host ? static_cast<GtkWidget*>(host->GetWindowHandle()) : nullptr;
  if (!view || !GTK_IS_WIDGET(view))
    return;
  // Closing the window closes the browser in it the usual way.
  GtkWidget* toplevel = gtk_widget_get_toplevel(view);
  if (GTK_IS_WINDOW(toplevel))
    gtk_window_close(GTK_WINDOW(toplevel));
}
