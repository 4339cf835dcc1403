#include "engine/key_events.h"

#include <gdk/gdkkeysyms.h>

namespace engine {

int WindowsKeyCodeFor(guint keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z)
    return 0x41 + static_cast<int>(keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z)
    return 0x41 + static_cast<int>(keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
    return 0x30 + static_cast<int>(keyval - GDK_KEY_0);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9)
    return 0x60 + static_cast<int>(keyval - GDK_KEY_KP_0);
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24)
    return 0x70 + static_cast<int>(keyval - GDK_KEY_F1);
  switch (keyval) {
    case GDK_KEY_BackSpace:
      return 0x08;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
      return 0x09;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return 0x0D;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
      return 0x10;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return 0x11;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
      return 0x12;
    case GDK_KEY_Escape:
      return 0x1B;
    case GDK_KEY_space:
      return 0x20;
    case GDK_KEY_Page_Up:
      return 0x21;
    case GDK_KEY_Page_Down:
      return 0x22;
    case GDK_KEY_End:
      return 0x23;
    case GDK_KEY_Home:
      return 0x24;
    case GDK_KEY_Left:
      return 0x25;
    case GDK_KEY_Up:
      return 0x26;
    case GDK_KEY_Right:
      return 0x27;
    case GDK_KEY_Down:
      return 0x28;
    case GDK_KEY_Insert:
      return 0x2D;
    case GDK_KEY_Delete:
      return 0x2E;
    case GDK_KEY_plus:
    case GDK_KEY_equal:
      return 0xBB;
    case GDK_KEY_minus:
      return 0xBD;
    default:
      return 0;
  }
}

CefKeyEvent KeyEventFromGdk(const GdkEventKey* event,
                            bool left_control_down,
                            bool right_control_down) {
  CefKeyEvent key;
  key.type = event->type == GDK_KEY_RELEASE ? KEYEVENT_KEYUP : KEYEVENT_RAWKEYDOWN;
  key.windows_key_code = WindowsKeyCodeFor(event->keyval);
  key.native_key_code = event->hardware_keycode;
  uint32_t modifiers = EVENTFLAG_NONE;
  if (event->state & GDK_SHIFT_MASK)
    modifiers |= EVENTFLAG_SHIFT_DOWN;
  if (event->state & GDK_CONTROL_MASK) {
    modifiers |= EVENTFLAG_CONTROL_DOWN;
    if (left_control_down)
      modifiers |= EVENTFLAG_IS_LEFT;
    if (right_control_down)
      modifiers |= EVENTFLAG_IS_RIGHT;
  }
  if (event->state & GDK_MOD1_MASK)
    modifiers |= EVENTFLAG_ALT_DOWN;
  if (event->state & GDK_LOCK_MASK)
    modifiers |= EVENTFLAG_CAPS_LOCK_ON;
  if (event->state & GDK_MOD2_MASK)
    modifiers |= EVENTFLAG_NUM_LOCK_ON;
  if (event->keyval >= GDK_KEY_KP_Space && event->keyval <= GDK_KEY_KP_9)
    modifiers |= EVENTFLAG_IS_KEY_PAD;
  key.modifiers = modifiers;
  guint32 unicode = gdk_keyval_to_unicode(event->keyval);
  key.character = static_cast<char16_t>(unicode <= 0xFFFF ? unicode : 0);
  key.unmodified_character = key.character;
  return key;
}

}  // namespace engine
