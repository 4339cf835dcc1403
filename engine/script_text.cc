/*
 * Measures UTF-8 text in UTF-16 units and decodes a JSON string literal to UTF-8. The decoder
 * gathers runs of plain characters and single escapes in one UTF-16 buffer and converts it at the
 * end; malformed input gives nullopt.
 */
#include "engine/script_text.h"

#include "include/cef_string.h"

namespace engine {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace

size_t Utf16LengthOfUtf8(std::string_view utf8) {
  size_t units = 0;
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    // Continuation bytes (10xxxxxx) add nothing, and a lead byte from 0xF0 up starts a four-byte
    // character, which takes a surrogate pair. A one-byte, a two-byte and a four-byte character
    // together give 1 + 1 + 2 = 4.
    if ((byte & 0xC0) != 0x80)
      units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

std::optional<std::string> Utf8FromJsonString(std::string_view json) {
  if (json.size() < 2 || json.front() != '"' || json.back() != '"')
    return std::nullopt;
  std::u16string units;
  units.reserve(json.size());
  size_t i = 1;
  const size_t end = json.size() - 1;
  while (i < end) {
    // A run of plain characters.
    size_t run = i;
    // Runs end only at ASCII characters, so no multi-byte sequence is split between two
    // conversions.
    while (run < end && json[run] != '\\' && json[run] != '"')
      ++run;
    if (run > i) {
      units += cef_string_util::Utf8ToUtf16(json.substr(i, run - i));
      i = run;
      continue;
    }
    // A bare quote before the end, or a backslash with only the closing quote after it, is
    // malformed.
    if (json[i] == '"' || i + 1 >= end)
      return std::nullopt;
    const char escaped = json[i + 1];
    i += 2;
    switch (escaped) {
      case '"':
      case '\\':
      case '/':
        units.push_back(static_cast<char16_t>(escaped));
        break;
      case 'b':
        units.push_back(u'\b');
        break;
      case 'f':
        units.push_back(u'\f');
        break;
      case 'n':
        units.push_back(u'\n');
        break;
      case 'r':
        units.push_back(u'\r');
        break;
      case 't':
        units.push_back(u'\t');
        break;
      case 'u': {
        if (i + 4 > end)
          return std::nullopt;
        int unit = 0;
        for (size_t k = 0; k < 4; ++k) {
          const int digit = HexValue(json[i + k]);
          if (digit < 0)
            return std::nullopt;
          unit = unit * 16 + digit;
        }
        units.push_back(static_cast<char16_t>(unit));
        i += 4;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  // Pairs written as two escapes join again here; the unpaired ones become U+FFFD.
  return cef_string_util::Utf16ToUtf8(units);
}

}  // namespace engine
