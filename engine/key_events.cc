#include "engine/key_events.h"

#include <gdk/gdkkeysyms.h>

#include <string>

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
    case GDK_KEY_semicolon:
      return 0xBA;
    case GDK_KEY_comma:
      return 0xBC;
    case GDK_KEY_period:
      return 0xBE;
    case GDK_KEY_slash:
      return 0xBF;
    case GDK_KEY_grave:
      return 0xC0;
    case GDK_KEY_bracketleft:
      return 0xDB;
    case GDK_KEY_backslash:
      return 0xDC;
    case GDK_KEY_bracketright:
      return 0xDD;
    case GDK_KEY_apostrophe:
      return 0xDE;
    case GDK_KEY_KP_Insert:
      return 0x2D;
    case GDK_KEY_KP_Delete:
      return 0x2E;
    case GDK_KEY_KP_Home:
      return 0x24;
    case GDK_KEY_KP_End:
      return 0x23;
    case GDK_KEY_KP_Page_Up:
      return 0x21;
    case GDK_KEY_KP_Page_Down:
      return 0x22;
    case GDK_KEY_KP_Left:
      return 0x25;
    case GDK_KEY_KP_Up:
      return 0x26;
    case GDK_KEY_KP_Right:
      return 0x27;
    case GDK_KEY_KP_Down:
      return 0x28;
    case GDK_KEY_KP_Multiply:
      return 0x6A;
    case GDK_KEY_KP_Add:
      return 0x6B;
    case GDK_KEY_KP_Subtract:
      return 0x6D;
    case GDK_KEY_KP_Decimal:
      return 0x6E;
    case GDK_KEY_KP_Divide:
      return 0x6F;
    default:
      return 0;
  }
}

int UsKeyCodeForHardwareKey(guint hardware_keycode) {
  // X keycodes (evdev + 8) of the keys whose meaning the layout decides, with the codes
  // the keys carry on a US keyboard.
  static constexpr struct {
    guint first;
    const char* codes;  // one code per keycode from `first` on
  } kRows[] = {
      {10, "1234567890"},
      {24, "QWERTYUIOP"},
      {38, "ASDFGHJKL"},
      {52, "ZXCVBNM"},
  };
  for (const auto& row : kRows) {
    const guint count = static_cast<guint>(std::char_traits<char>::length(row.codes));
    if (hardware_keycode >= row.first && hardware_keycode < row.first + count)
      return static_cast<unsigned char>(row.codes[hardware_keycode - row.first]);
  }
  switch (hardware_keycode) {
    case 20:
      return 0xBD;  // minus
    case 21:
      return 0xBB;  // equal
    case 34:
      return 0xDB;  // left bracket
    case 35:
      return 0xDD;  // right bracket
    case 47:
      return 0xBA;  // semicolon
    case 48:
      return 0xDE;  // apostrophe
    case 49:
      return 0xC0;  // grave
    case 51:
      return 0xDC;  // backslash
    case 59:
      return 0xBC;  // comma
    case 60:
      return 0xBE;  // period
    case 61:
      return 0xBF;  // slash
    case 94:
      return 0xE2;  // the extra key of ISO keyboards
    default:
      return 0;
  }
}

int WindowsKeyCodeForKey(guint keyval, guint unshifted_keyval, guint hardware_keycode) {
  // The keypad's keys mean what Num Lock makes of them.
  if (keyval >= GDK_KEY_KP_Space && keyval <= GDK_KEY_KP_9)
    return WindowsKeyCodeFor(keyval);
  // Otherwise the key is named by what it gives without modifiers, so Shift, Control or
  // AltGr change nothing; a key whose plain symbol has no code (another script's letters,
  // the French top row's accents) is named by its place on the keyboard.
  if (int code = WindowsKeyCodeFor(unshifted_keyval))
    return code;
  if (int code = UsKeyCodeForHardwareKey(hardware_keycode))
    return code;
  return WindowsKeyCodeFor(keyval);
}

namespace {

// What the key gives in the event's layout group without any modifier; 0 when the
// keyboard map cannot tell (no display).
guint UnshiftedKeyval(const GdkEventKey* event) {
  if (!event->window)
    return 0;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  guint keyval = 0;
  if (!keymap || !gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode,
                                                      static_cast<GdkModifierType>(0), event->group,
                                                      &keyval, nullptr, nullptr, nullptr))
    return 0;
  return keyval;
}

}  // namespace

CefKeyEvent KeyEventFromGdk(const GdkEventKey* event,
                            bool left_control_down,
                            bool right_control_down) {
  CefKeyEvent key;
  key.type = event->type == GDK_KEY_RELEASE ? KEYEVENT_KEYUP : KEYEVENT_RAWKEYDOWN;
  key.windows_key_code =
      WindowsKeyCodeForKey(event->keyval, UnshiftedKeyval(event), event->hardware_keycode);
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
