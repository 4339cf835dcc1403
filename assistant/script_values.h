// How the dispatcher reads the values of a page's script message: the body arrives as a
// JSON value (texts, and booleans or numbers in a settings save).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The leading decimal number of `text` after white space, with an optional sign, clamped
// to the 32-bit range; 0 when there is none.
int32_t LeadingInteger(std::string_view text);

// The text form of a value: a boolean as "1" or "0", a number as its decimal text, a text
// unchanged; nothing for any other kind (null, object, array).
std::optional<std::string> TextForm(const Json::Value& value);

// The truth of a value: a boolean by itself, a number when it is not zero, a text when it
// begins (after white space, a sign and leading zeros) with Y, y, T, t or a digit 1-9.
// Nothing for any other kind.
std::optional<bool> Truth(const Json::Value& value);

// The integer of a value: a number truncated toward zero (clamped to 32 bits), a text as
// LeadingInteger. Nothing for any other kind.
std::optional<int32_t> IntegerOf(const Json::Value& value);

// body[key] when the body is an object holding a text under key; nothing otherwise.
std::optional<std::string> TextMember(const Json::Value& body, const char* key);
