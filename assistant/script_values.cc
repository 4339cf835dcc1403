/*
 * Reads loosely typed JSON values as text, truth or integer. The converters switch on the stored
 * type and return nothing for null, arrays and objects, so a caller can tell an unusable value
 * from a zero or an empty text. Texts go through LeadingInteger for numbers, and both integer
 * paths end in Clamp.
 */
#include "assistant/script_values.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Casting a double outside the int32_t range is undefined behaviour, so the limits are tested
// before the cast. NaN compares false with both limits and therefore needs its own test.
int32_t Clamp(double v) {
  if (std::isnan(v))
    return 0;
  if (v >= std::numeric_limits<int32_t>::max())
    return std::numeric_limits<int32_t>::max();
  if (v <= std::numeric_limits<int32_t>::min())
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);  // truncates toward zero
}

}  // namespace

int32_t LeadingInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i]))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  int64_t value = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    any = true;
    // Digits past this bound are skipped but still consumed. The value stays below about 1.1e13,
    // which cannot overflow and is already far outside 32 bits, so "99999999999999" ends as
    // 2147483647, while "-12px" gives -12.
    if (value <= int64_t{1} << 40)
      value = value * 10 + (text[i] - '0');
  }
  if (!any)
    return 0;
  return Clamp(static_cast<double>(negative ? -value : value));
}

std::optional<std::string> TextForm(const Json::Value& value) {
  switch (value.type()) {
    case Json::booleanValue:
      return value.asBool() ? "1" : "0";
    case Json::intValue:
      return std::to_string(value.asInt64());
    case Json::uintValue:
      return std::to_string(value.asUInt64());
    case Json::realValue: {
      const double d = value.asDouble();
      // Whole numbers print without exponent or fraction, so 3.0 gives "3". The bound lies below
      // 2^53, where a double still holds each integer exactly; other values take the shortest form
      // that reads back the same, such as "0.5" or "1e+20".
      if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15)
        return std::to_string(static_cast<int64_t>(d));
      char buffer[64];
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
      return std::string(buffer, result.ptr);
    }
    case Json::stringValue:
      return value.asString();
    default:
      return std::nullopt;
  }
}

std::optional<bool> Truth(const Json::Value& value) {
  switch (value.type()) {
    case Json::booleanValue:
      return value.asBool();
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
      return value.asDouble() != 0.0;
    case Json::stringValue: {
      const std::string text = value.asString();
      size_t i = 0;
      while (i < text.size() && IsSpace(text[i]))
        ++i;
      if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
      while (i < text.size() && text[i] == '0')
        ++i;
      // Nothing left means the text was empty, blank, a bare sign or only zeros. "-007" stops at 7
      // and is true; "0.5" stops at the point and is false, although the number 0.5 is true.
      if (i == text.size())
        return false;
      const char c = text[i];
      return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    default:
      return std::nullopt;
  }
}

std::optional<int32_t> IntegerOf(const Json::Value& value) {
  switch (value.type()) {
    case Json::booleanValue:
      return value.asBool() ? 1 : 0;
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
      return Clamp(value.asDouble());
    case Json::stringValue:
      return LeadingInteger(value.asString());
    default:
      return std::nullopt;
  }
}

std::optional<std::string> TextMember(const Json::Value& body, const char* key) {
  if (!body.isObject())
    return std::nullopt;
  // find takes the key as a begin and end pointer and gives null for a missing key, without adding
  // a member. A number under the key yields nothing here; it is not converted.
  const Json::Value* member = body.find(key, key + std::char_traits<char>::length(key));
  if (!member || !member->isString())
    return std::nullopt;
  return member->asString();
}
