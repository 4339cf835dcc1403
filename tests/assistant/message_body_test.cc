// Message bodies from JSON text: escapes of unpaired surrogates each become "\ufffd", so the
// body reads as the page's text with U+FFFD in their place; what jsoncpp cannot read is no
// body.
#include <json/reader.h>
#include <json/value.h>

#include <memory>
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

// jsoncpp as the body was read before plain JSON got a reader of its own.
std::optional<Json::Value> ByJsoncpp(const std::string& json) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["allowSpecialFloats"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  try {
    if (reader->parse(json.data(), json.data() + json.size(), &value, &errors))
      return value;
  } catch (const Json::Exception&) {
  }
  return std::nullopt;
}

// Long texts are scanned several bytes at a time: an escape, a quotation mark or a
// control character at any position still counts.
TEST(MessageBodyTest, PlainTextsAtEveryOffset) {
  for (const char* special : {"\\n", "\\\"", "\\u00e9", "\\\\", "\x7F", "\xC3\xA9"}) {
    for (size_t before = 0; before < 20; ++before) {
      const std::string json =
          "{\"s\":\"" + std::string(before, 'x') + special + std::string(19 - before, 'y') + "\"}";
      const std::optional<Json::Value> plain = ParsePlainJson(json);
      ASSERT_TRUE(plain.has_value()) << json;
      EXPECT_EQ(*plain, ByJsoncpp(json).value()) << json;
    }
    // A raw control character is left to jsoncpp wherever it stands.
    for (size_t before = 0; before < 20; ++before) {
      const std::string json = "{\"s\":\"" + std::string(before, 'x') + "\t" + special + "\"}";
      EXPECT_FALSE(ParsePlainJson(json).has_value()) << before;
    }
  }
}

// Plain JSON is read to exactly what jsoncpp makes of it, kinds of numbers included (==
// compares the kind too); what the plain reader does not take is left to jsoncpp.
TEST(MessageBodyTest, PlainJsonReadsAsJsoncppReadsIt) {
  struct Case {
    std::string json;
    bool plain;  // read without jsoncpp
  };
  for (const Case& c : std::vector<Case>{
           {R"({"methodName":"getSet","pad":"xxxx"})", true},
           {R"({"a":[1,-2,true,false,null,{},[]],"b":{"c":"d"}})", true},
           {" \t\r\n{ \"a\" : [ 1 , 2 ] } \n", true},
           {R"({"s":"\"\\\/\b\f\n\r\t\u0000\u00e9\u20ac\ud83d\ude00"})", true},
           {"{\"s\":\"caf\xC3\xA9 \xFF\"}", true},  // bytes as they are
           {R"({"a":1,"a":2})", true},              // the later member counts
           {R"("text")", true},
           {"0", true},
           {"-0", true},
           {"9223372036854775807", true},
           {"9223372036854775808", true},  // beyond the signed range: unsigned
           {"-9223372036854775808", true},
           {"18446744073709551615", true},
           {R"({"a":1.5})", false},
           {R"({"a":1e3})", false},
           {R"({"a":-1E-2})", false},
           {"18446744073709551616", false},
           {"-9223372036854775809", false},
           {"01", false},
           {"-", false},
           {R"({"a":1,})", false},
           {R"([1,])", false},
           {R"({"a":1}/*c*/)", false},
           {R"({"a":NaN})", false},
           {R"({"a":-Infinity})", false},
           {"{\"s\":\"a\tb\"}", false},  // a raw control character
           {R"({"s":"\ud800"})", false},
           {R"({"s":"\udc00"})", false},
           {R"({"s":"\ud800\u0041"})", false},
           {R"({"s":"\x"})", false},
           {R"({"s":"\u12G4"})", false},
           {"{} x", false},
           {"truex", false},
           {"", false},
           {"{\"a\"", false},
           {std::string(300, '[') + std::string(300, ']'), false},
           {std::string(200, '[') + std::string(200, ']'), true},
       }) {
    SCOPED_TRACE(c.json.substr(0, 40));
    const std::optional<Json::Value> plain = ParsePlainJson(c.json);
    EXPECT_EQ(plain.has_value(), c.plain);
    const std::optional<Json::Value> expected = ByJsoncpp(c.json);
    if (plain) {
      ASSERT_TRUE(expected.has_value());
      EXPECT_EQ(*plain, *expected);
    }
    // The body is what jsoncpp reads once unpaired surrogates are mended (compared as
    // written out, since NaN equals nothing).
    const std::optional<Json::Value> body = ParseMessageBody(c.json);
    const std::optional<Json::Value> mended =
        ByJsoncpp(ReplaceUnpairedSurrogateEscapes(c.json).value_or(c.json));
    ASSERT_EQ(body.has_value(), mended.has_value());
    if (body) {
      EXPECT_EQ(body->toStyledString(), mended->toStyledString());
    }
  }
}

}  // namespace
