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
  if (!host)
    return;
  // The browser is closed as the window's close button would close it, and its window
  // goes with it. A close request sent to the window instead would be dropped by GTK
  // while a modal alert (the download's announcement) holds the input.
  host->CloseBrowser(false);
}
