/*
 * Turns arbitrary bytes into text that can stand inside a quoted JavaScript string literal.
 * EscapeForScriptLiteral eats its input from the front: Utf8SequenceLength checks and decodes one
 * sequence, then the code point selects an escape or a plain copy. ScriptLiteral puts the quotes
 * around that result. No state survives a call.
 */
#include "assistant/script_literal.h"

#include <cstdint>
#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one
// (overlong forms, surrogates and code points above U+10FFFF are invalid).
size_t Utf8SequenceLength(std::string_view s, uint32_t& code_point) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  // Reads the first byte unchecked, so `s` must not be empty; the caller's loop condition ensures
  // that.
  const unsigned char lead = byte(0);
  size_t length;
  uint32_t min;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, min = 0x80, code_point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, min = 0x800, code_point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (s.size() < length)
    return 0;
  // Each continuation byte adds six bits: E2 80 A8 starts as 0x2, becomes 0x80, then 0x2028.
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80)
      return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  if (code_point < min || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
    return 0;
  return length;
}

}  // namespace

std::string EscapeForScriptLiteral(std::string_view text, char quote) {
  (void)quote;  // Both quote characters are escaped, so the text fits either literal.
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 2);
  while (!text.empty()) {
    uint32_t cp = 0;
    const size_t length = Utf8SequenceLength(text, cp);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Dropping a single byte lets a good character behind a broken lead survive: E2 41 becomes
      // U+FFFD followed by "A".
      text.remove_prefix(1);
      continue;
    }
    switch (cp) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case 0x2028: out += "\\u2028"; break;
      case 0x2029: out += "\\u2029"; break;
      default:
        if (cp < 0x20 || cp == 0x7F) {
          char escape[8];
          // \x takes exactly two hex digits, so a digit that follows in the text cannot join the
          // escape.
          std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(cp));
          out += escape;
        } else {
          out.append(text.data(), length);
        }
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string ScriptLiteral(std::string_view text, char quote) {
  std::string out(1, quote);
  out += EscapeForScriptLiteral(text, quote);
  out += quote;
  return out;
}
