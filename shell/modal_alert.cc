/*
 * Builds a GTK message dialog, runs it in a nested main loop and destroys it before returning, so
 * the caller blocks while other events are still dispatched.
 */
#include "shell/modal_alert.h"

#include <gtk/gtk.h>

int RunModalAlert(GtkWindow* parent,
                  const char* message,
                  const char* informative,
                  std::initializer_list<const char*> buttons) {
  // Both texts go through "%s", so a percent sign in them is shown as it is and not read as a
  // format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                             GTK_BUTTONS_NONE, "%s", message);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", informative);
  // The window's name is the message text, so the desktop (and a test) can find it.
  gtk_window_set_title(GTK_WINDOW(dialog), message);
  gtk_window_set_position(GTK_WINDOW(dialog),
                          parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  int response = 0;
  for (const char* label : buttons)
    gtk_dialog_add_button(GTK_DIALOG(dialog), label, response++);
  if (buttons.size() > 0)
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  const int answer = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // GTK's own responses, such as the one for closing the dialog, are negative and become -1; with
  // two buttons only 0 and 1 pass.
  return answer >= 0 && answer < static_cast<int>(buttons.size()) ? answer : -1;
}
