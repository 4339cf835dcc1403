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

// The code a US keyboard gives for the key with this X keycode (the digit row, the
// letters and the punctuation keys), or 0.
int UsKeyCodeForHardwareKey(guint hardware_keycode);

// The code of a pressed key, which follows the key itself whatever the modifiers and the
// layout: the code of what the key gives without modifiers (unshifted_keyval; 0 when
// unknown), else the US keyboard's code for that key, else the code of keyval. Keypad
// keys keep keyval's code (what Num Lock makes of them).
int WindowsKeyCodeForKey(guint keyval, guint unshifted_keyval, guint hardware_keycode);

}  // namespace engine
