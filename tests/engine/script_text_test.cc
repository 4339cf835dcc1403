// Script strings read whole: the JSON form JavaScriptCore writes for a string, unpaired
// surrogates as U+FFFD.
#include "engine/script_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the two string helpers against fixed cases: a JSON string literal must come out as whole
// UTF-8 or be refused, and UTF-8 text must report its length in UTF-16 units.
TEST(ScriptTextTest, JsonStringsBecomeWholeUtf8) {
  using namespace std::string_literals;
  struct Case {
    const char* json;
    // A std::string rather than a char pointer, because one expected value contains a NUL and
    // would otherwise end after "a".
    std::string utf8;
  } cases[] = {
      {R"("getdb\ud800")", "getdb\xEF\xBF\xBD"},
      {R"("\ud800tail")", "\xEF\xBF\xBDtail"},
      {R"("a\udc00\ud800b")", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},           // a pair written as two escapes
      {"\"\xF0\x9F\x98\x80\\ud800\"", "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
      {R"("a\u0000b")", "a\0b"s},
      {R"("q\"\\\/\b\f\n\r\t")", "q\"\\/\b\f\n\r\t"},
      {"\"\xE4\xB8\xAD\"", "\xE4\xB8\xAD"},
      {R"("")", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(engine::Utf8FromJsonString(c.json), c.utf8) << c.json;
}

TEST(ScriptTextTest, AnythingButOneStringLiteralIsRefused) {
  // Near misses as well as other JSON values: in the quote, backslash, quote case the last quote
  // is escaped, so the literal never closes.
  for (const char* json : {"", "\"", "x", "\"a", "a\"", "\"a\"b\"", "\"\\x41\"", "\"\\u12\"",
                           "\"\\u12g4\"", "\"\\\"", "12", "null"})
    EXPECT_EQ(engine::Utf8FromJsonString(json), std::nullopt) << json;
}

TEST(ScriptTextTest, Utf16LengthCountsPairsTwice) {
  EXPECT_EQ(engine::Utf16LengthOfUtf8(""), 0u);
  EXPECT_EQ(engine::Utf16LengthOfUtf8("abc"), 3u);
  EXPECT_EQ(engine::Utf16LengthOfUtf8("\xE4\xB8\xAD\xC3\xA9"), 2u);
  // The four-byte character needs a surrogate pair, so 2 units plus 1 for "x" give 3.
  EXPECT_EQ(engine::Utf16LengthOfUtf8("\xF0\x9F\x98\x80x"), 3u);
}

}  // namespace
