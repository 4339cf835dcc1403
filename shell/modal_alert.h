// The program's modal alerts: a message dialog with a bold message text, an informative
// text below it and a row of buttons, run until the user answers.
#pragma once

#include <initializer_list>

typedef struct _GtkWindow GtkWindow;

// Shows the alert above `parent` (may be null) and waits for the answer: the index of the
// button pressed, 0 for the first. Return answers the first button; closing the alert or
// Escape answers -1.
int RunModalAlert(GtkWindow* parent,
                  const char* message,
                  const char* informative,
                  std::initializer_list<const char*> buttons);
