// Key events of a browser's view as the keyboard handler sees them.
#pragma once

#include <gtk/gtk.h>

#include "include/internal/cef_types.h"

namespace engine {

// The layer's form of a GDK key event. left_control_down: the left Control key is held
// (tracked by the caller); with Control held, EVENTFLAG_IS_LEFT or EVENTFLAG_IS_RIGHT
// tells which Control key it is.
CefKeyEvent KeyEventFromGdk(const GdkEventKey* event,
                            bool left_control_down,
                            bool right_control_down);

// The Windows virtual-key code for a GDK key value ('0' and keypad 0 differ), or 0.
int WindowsKeyCodeFor(guint keyval);

}  // namespace engine
