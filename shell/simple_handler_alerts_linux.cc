// The client's modal alerts on GTK: a warning message dialog over the browser's window
// that holds the whole application until the user answers.
#include <gtk/gtk.h>

#include <memory>

#include "shell/simple_handler.h"

namespace {

struct WidgetDestroyer {
  void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
};

GtkWindow* WindowOf(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  auto* view = host ? static_cast<GtkWidget*>(host->GetWindowHandle()) : nullptr;
  if (!view || !GTK_IS_WIDGET(view))
    return nullptr;
  GtkWidget* toplevel = gtk_widget_get_toplevel(view);
  return GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
}

}  // namespace

int SimpleHandler::PlatformRunAlert(CefRefPtr<CefBrowser> browser,
                                    const std::string& message,
                                    const std::string& informative,
                                    const std::vector<std::string>& buttons) {
  std::unique_ptr<GtkWidget, WidgetDestroyer> dialog(
      gtk_message_dialog_new(WindowOf(browser), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                             GTK_BUTTONS_NONE, "%s", message.c_str()));
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog.get()), "%s",
                                           informative.c_str());
  // The window title repeats the message, so the alert is named in window lists.
  gtk_window_set_title(GTK_WINDOW(dialog.get()), message.c_str());
  for (size_t i = 0; i < buttons.size(); ++i)
    gtk_dialog_add_button(GTK_DIALOG(dialog.get()), buttons[i].c_str(), static_cast<int>(i));
  // Return answers the first button, as on every alert of the client.
  if (!buttons.empty())
    gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), 0);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog.get()));
  return response >= 0 && response < static_cast<int>(buttons.size()) ? response : -1;
}
