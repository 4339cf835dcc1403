// Message bodies from JSON text: escapes of unpaired surrogates each become "\ufffd", so the
// body reads as the page's text with U+FFFD in their place; what jsoncpp cannot read is no
// body.
#include <json/value.h>

#include <optional>
#include <string>
#include <vector>

#include "assistant/message_body.h"
#include "gtest/gtest.h"

namespace {

// The "s" member of the body; nullopt when there is no body.
std::optional<std::string> MemberS(const std::string& json) {
  const std::optional<Json::Value> body = ParseMessageBody(json);
  if (!body)
    return std::nullopt;
  return (*body)["s"].asString();
}

TEST(MessageBodyTest, UnpairedEscapesBecomeTheReplacementCharacter) {
  struct Case {
    const char* json;
    std::optional<std::string> mended;  // nullopt: nothing to change
    std::string text;                   // "s" as read afterwards
  };
  const std::string fffd = "\xEF\xBF\xBD";
  for (const Case& c : std::vector<Case>{
           {R"({"s":"plain"})", std::nullopt, "plain"},
           {R"({"s":"a\ud800b"})", R"({"s":"a\ufffdb"})", "a" + fffd + "b"},
           {R"({"s":"a\udc00b"})", R"({"s":"a\ufffdb"})", "a" + fffd + "b"},
           {R"({"s":"\uDBFF"})", R"({"s":"\ufffd"})", fffd},  // upper-case digits, at the end
           // A pair stays a pair, in either case of digits.
           {R"({"s":"\ud83d\ude00"})", std::nullopt, "\xF0\x9F\x98\x80"},
           {R"({"s":"\uD83D\uDE00"})", std::nullopt, "\xF0\x9F\x98\x80"},
           // Reversed, doubled, or cut by another character: each unpaired one is replaced.
           {R"({"s":"\udc00\ud800"})", R"({"s":"\ufffd\ufffd"})", fffd + fffd},
           {R"({"s":"\ud800\ud83d\ude00"})", R"({"s":"\ufffd\ud83d\ude00"})",
            fffd + "\xF0\x9F\x98\x80"},
           {R"({"s":"\ud800x\udc00"})", R"({"s":"\ufffdx\ufffd"})", fffd + "x" + fffd},
           {R"({"s":"\ud800\n"})", R"({"s":"\ufffd\n"})", fffd + "\n"},
           // An escaped backslash followed by letters is no escape.
           {R"({"s":"\\ud800"})", std::nullopt, "\\ud800"},
           {R"({"s":"\\\ud800"})", R"({"s":"\\\ufffd"})", "\\" + fffd},
           // Other code units, and member names too.
           {R"({"s":"\u00e9\ud7ff\ue000"})", std::nullopt, "\xC3\xA9\xED\x9F\xBF\xEE\x80\x80"},
           {R"({"\ud800":1,"s":"x"})", R"({"\ufffd":1,"s":"x"})", "x"},
       }) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(ReplaceUnpairedSurrogateEscapes(c.json), c.mended);
    EXPECT_EQ(MemberS(c.json), c.text);
  }
}

// Text that is no JSON is not judged here: escapes that are cut short stay, and jsoncpp
// refuses the body as before.
TEST(MessageBodyTest, MalformedTextIsLeftToTheParser) {
  struct Case {
    const char* json;
    std::optional<std::string> mended;
  };
  for (const Case& c : std::vector<Case>{
           {"", std::nullopt},
           {"\\", std::nullopt},
           {"\\u", std::nullopt},
           {"\\ud8", std::nullopt},
           {"\\ud80", std::nullopt},
           {"\\ud800\\u", "\\ufffd\\u"},
           {"\"\\ud800", "\"\\ufffd"},
           {"\\uzzzz\\ud800", "\\uzzzz\\ufffd"},
       }) {
    EXPECT_EQ(ReplaceUnpairedSurrogateEscapes(c.json), c.mended) << c.json;
  }
}

// jsoncpp throws where it gives up on nesting; that is no body either, not the program's end.
TEST(MessageBodyTest, WhatJsoncppCannotReadIsNoBody) {
  for (const std::string& json :
       {std::string(), std::string("{"), std::string("{\"s\":\"\\uzzzz\"}"), std::string(5000, '['),
        "{\"s\":" + std::string(2000, '{')}) {
    EXPECT_EQ(ParseMessageBody(json), std::nullopt) << json.substr(0, 20);
  }
  EXPECT_EQ(ParseMessageBody(std::string(100, '[') + std::string(100, ']')).value().size(), 1u);
}

}  // namespace
