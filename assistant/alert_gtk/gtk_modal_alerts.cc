/*
 * Shows an alert as a modal GTK dialog and turns the user's answer into a button index. RunModal
 * blocks in a nested main loop, so other main-loop callbacks can run before it returns.
 */
#include "assistant/alert_gtk/gtk_modal_alerts.h"

int GtkModalAlerts::RunModal(const AlertSpec& alert) {
  GtkWindow* parent = parent_ ? parent_() : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL,
                                             alert.warning ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_NONE, "%s", alert.message.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           alert.informative.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), alert.message.c_str());
  // Buttons keep their order left to right; the first answers Return.
  for (size_t i = 0; i < alert.buttons.size(); ++i)
    gtk_dialog_add_button(GTK_DIALOG(dialog), alert.buttons[i].c_str(), static_cast<int>(i));
  if (!alert.buttons.empty())
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Button ids are their indexes, while GTK's own responses are negative: with two buttons, 1
  // stays 1, and closing the window (-4) becomes -1.
  return response >= 0 && response < static_cast<int>(alert.buttons.size()) ? response : -1;
}
