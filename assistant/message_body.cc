#include "assistant/message_body.h"

#include <json/reader.h>

#include <memory>

namespace {

constexpr std::string_view kReplacement = "\\ufffd";
constexpr size_t kEscapeLength = 6;  // \uXXXX

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape at `pos`, or -1 when there is none.
int EscapedUnit(std::string_view json, size_t pos) {
  if (pos + kEscapeLength > json.size() || json[pos] != '\\' || json[pos + 1] != 'u')
    return -1;
  int unit = 0;
  for (size_t k = 2; k < kEscapeLength; ++k) {
    const int digit = HexValue(json[pos + k]);
    if (digit < 0)
      return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool IsHigh(int unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLow(int unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::optional<std::string> ReplaceUnpairedSurrogateEscapes(std::string_view json) {
  std::optional<std::string> mended;
  size_t pos = json.find('\\');
  while (pos != std::string_view::npos && pos + 1 < json.size()) {
    const int unit = EscapedUnit(json, pos);
    size_t next = pos + 2;  // any other escape: the backslash and the character after it
    if (IsHigh(unit) && IsLow(EscapedUnit(json, pos + kEscapeLength))) {
      next = pos + 2 * kEscapeLength;
    } else if (IsHigh(unit) || IsLow(unit)) {
      if (!mended)
        mended.emplace(json);
      mended->replace(pos, kEscapeLength, kReplacement);
      next = pos + kEscapeLength;
    } else if (unit >= 0) {
      next = pos + kEscapeLength;
    }
    pos = json.find('\\', next);
  }
  return mended;
}

std::optional<Json::Value> ParseMessageBody(std::string_view json) {
  const std::optional<std::string> mended = ReplaceUnpairedSurrogateEscapes(json);
  const std::string_view text = mended ? std::string_view(*mended) : json;
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["allowSpecialFloats"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value body;
  std::string errors;
  try {
    // jsoncpp reports some faults, such as nesting beyond its stack limit, by throwing.
    if (!reader->parse(text.data(), text.data() + text.size(), &body, &errors))
      return std::nullopt;
  } catch (const Json::Exception&) {
    return std::nullopt;
  }
  return body;
}
