/*
 * Checks CefString's conversion between UTF-8 and UTF-16 in both directions: valid text comes back
 * unchanged, malformed text turns into U+FFFD.
 */
#include <gtest/gtest.h>

#include "include/cef_string.h"

namespace {

TEST(CefString, RoundTripsUtf8ThroughUtf16) {
  const char* cases[] = {"", "ascii", "确定关闭客户端？", "emoji \xF0\x9F\x98\x80 end"};
  for (const char* text : cases) {
    CefString s(text);
    EXPECT_EQ(s.ToString(), std::string(text)) << text;
  }
  // length() counts UTF-16 units: four UTF-8 bytes make two units here.
  EXPECT_EQ(CefString("\xF0\x9F\x98\x80").length(), 2u);  // one surrogate pair
}

TEST(CefString, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"\xFF", u"\uFFFD"},
      {"a\xC3", u"a\uFFFD"},              // truncated sequence at the end
      {"\xE4\xB8x", u"\uFFFDx"},           // truncated sequence before ASCII
      {"\xC0\xAF", u"\uFFFD"},             // overlong
      {"\xED\xA0\x80", u"\uFFFD"},         // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},     // beyond U+10FFFF
  };
  // A broken sequence gives one replacement as a whole: the four bytes F4 90 80 80 become a single
  // U+FFFD.
  for (const auto& c : cases)
    EXPECT_EQ(CefString(c.in).ToString16(), c.out);
  std::u16string lone = u"x";
  lone.push_back(static_cast<char16_t>(0xD800));
  EXPECT_EQ(CefString(lone).ToString(), "x\xEF\xBF\xBD");
}

}  // namespace
