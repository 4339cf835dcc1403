// Script strings as UTF-8. JavaScriptCore's own UTF-8 conversion stops at the first
// unpaired surrogate; these helpers let the engine keep the whole text instead, with each
// unpaired surrogate as U+FFFD, as the layer's UTF-16 conversion does.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The number of UTF-16 code units of valid UTF-8 text.
size_t Utf16LengthOfUtf8(std::string_view utf8);

// The text of a JSON string literal (quotes included, as JSON.stringify writes a string)
// as UTF-8; "\uD800"-style escapes of unpaired surrogates become U+FFFD. Nullopt when
// the input is not one string literal.
std::optional<std::string> Utf8FromJsonString(std::string_view json);

}  // namespace engine
