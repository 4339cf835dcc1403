// Fuzz target for message bodies: the mended text has the input's length, differs only
// where "\ufffd" now stands and has nothing left to mend; the body parses whenever jsoncpp
// reads the input as it is, never ends the program, and every text in it is UTF-8 when the
// input's own bytes were; what the plain JSON reader takes, jsoncpp reads to the same value.
#include <glib.h>
#include <json/reader.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "assistant/message_body.h"

namespace {

void Check(bool ok) {
  if (!ok)
    std::abort();
}

// UTF-8 that may hold U+0000 (which g_utf8_validate stops at).
bool IsUtf8(std::string_view text) {
  size_t start = 0;
  for (;;) {
    const size_t nul = text.find('\0', start);
    const std::string_view part =
        text.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start);
    if (!g_utf8_validate_len(part.data(), part.size(), nullptr))
      return false;
    if (nul == std::string_view::npos)
      return true;
    start = nul + 1;
  }
}

// jsoncpp as the assistant configures it.
bool ParsesWith(std::string_view text, Json::Value& value) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["allowSpecialFloats"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  } catch (const Json::Exception&) {
    return false;
  }
}

// jsoncpp on the text as it is (what a body was before the mending).
bool ParsesUnmended(std::string_view text) {
  Json::Value value;
  return ParsesWith(text, value);
}

bool TextsAreUtf8(const Json::Value& value) {
  if (value.isString())
    return IsUtf8(value.asString());
  if (value.isObject()) {
    for (const std::string& name : value.getMemberNames()) {
      if (!IsUtf8(name) || !TextsAreUtf8(value[name]))
        return false;
    }
  } else if (value.isArray()) {
    for (const Json::Value& item : value) {
      if (!TextsAreUtf8(item))
        return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> mended = ReplaceUnpairedSurrogateEscapes(input);
  const std::string_view output = mended ? std::string_view(*mended) : input;
  if (mended) {
    Check(mended->size() == input.size());
    for (size_t i = 0; i < input.size();) {
      if (output[i] == input[i]) {
        ++i;
        continue;
      }
      // A difference lies inside a "\ufffd" that stands where "\uD8xx".."\uDFxx" stood.
      const size_t at = output.rfind("\\ufffd", i);
      Check(at != std::string_view::npos && i < at + 6);
      Check(input.substr(at, 2) == "\\u" && (input[at + 2] == 'd' || input[at + 2] == 'D'));
      i = at + 6;
    }
  }
  Check(!ReplaceUnpairedSurrogateEscapes(output).has_value());

  const std::optional<Json::Value> body = ParseMessageBody(input);
  if (ParsesUnmended(input))
    Check(body.has_value());
  // What the plain reader takes, jsoncpp reads to the same value.
  if (const std::optional<Json::Value> plain = ParsePlainJson(output)) {
    Json::Value value;
    Check(ParsesWith(output, value) && value == *plain);
  }
  if (body && IsUtf8(input))
    Check(TextsAreUtf8(*body));
  return 0;
}
