// Fuzz target for the callback escaper: the escaped text, read back as the body of a string
// literal with either quote, must give the input (for valid UTF-8), hold no raw quote or
// line terminator, and be valid UTF-8.
#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "assistant/script_literal.h"

namespace {

void Check(bool ok) {
  if (!ok)
    std::abort();
}

int Hex(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

void AppendUtf8(std::string& out, uint32_t c) {
  char buffer[6];
  out.append(buffer, static_cast<size_t>(g_unichar_to_utf8(c, buffer)));
}

// The value of a literal body as a script engine reads it; nothing when it is not one.
std::optional<std::string> Decode(const std::string& body, char quote) {
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == quote || c == '\n' || c == '\r')
      return std::nullopt;
    if (body.compare(i, 3, "\xE2\x80\xA8") == 0 || body.compare(i, 3, "\xE2\x80\xA9") == 0)
      return std::nullopt;  // legal in modern engines, but never left raw here
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == body.size())
      return std::nullopt;
    switch (body[i]) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '\\':
      case '"':
      case '\'':
        out += body[i];
        break;
      case 'x':
      case 'u': {
        const size_t digits = body[i] == 'x' ? 2 : 4;
        if (i + digits >= body.size())
          return std::nullopt;
        uint32_t value = 0;
        for (size_t k = 1; k <= digits; ++k) {
          const int h = Hex(body[i + k]);
          if (h < 0)
            return std::nullopt;
          value = value * 16 + static_cast<uint32_t>(h);
        }
        AppendUtf8(out, value);
        i += digits;
        break;
      }
      default:
        return std::nullopt;  // no other escape is ever written
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const bool valid = g_utf8_validate_len(input.data(), input.size(), nullptr);
  for (const char quote : {'"', '\''}) {
    const std::string escaped = EscapeForScriptLiteral(input, quote);
    Check(g_utf8_validate_len(escaped.data(), escaped.size(), nullptr));
    const auto decoded = Decode(escaped, quote);
    Check(decoded.has_value());
    if (valid)
      Check(*decoded == input);
    const std::string literal = ScriptLiteral(input, quote);
    Check(literal.size() == escaped.size() + 2 && literal.front() == quote &&
          literal.back() == quote);
  }
  return 0;
}
