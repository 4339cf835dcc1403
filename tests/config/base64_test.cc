#include "assistant/qv_base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

struct Case {
  std::string text;
  std::string bytes;
};

TEST(QvBase64Test, EncodesTheRfc4648Vectors) {
  const Case cases[] = {{"", ""},
                        {"Zg==", "f"},
                        {"Zm8=", "fo"},
                        {"Zm9v", "foo"},
                        {"Zm9vYg==", "foob"},
                        {"Zm9vYmE=", "fooba"},
                        {"Zm9vYmFy", "foobar"},
                        {"AP8A", "\x00\xff\x00"s},
                        {"+/+/", "\xfb\xff\xbf"}};
  for (const auto& c : cases) {
    EXPECT_EQ(QvBase64::encode64(c.bytes), c.text) << c.text;
    EXPECT_EQ(QvBase64::decode64(c.text), c.bytes) << c.text;
  }
}

TEST(QvBase64Test, DecodesLenientlyAndStopsAtTheFirstPad) {
  const Case cases[] = {
      // Without padding the short last group still decodes.
      {"Zm9vYg", "foob"},
      {"Zm9vYmE", "fooba"},
      // The first "=" in a group's third or fourth place ends everything.
      {"Zg==Zm9v", "f"},
      {"Zm8=Zm9v", "fo"},
      {"Zm9v=Zm9v", "foo\xfd\x99\xbd\xbf"},  // "=" in a first place is no stop
      // A fifth character alone: one more byte whose two low bits are set.
      {"Zm9vZ", "foo\x67"},
      // Outside the alphabet: value -1. First three places give the bits of "/"...
      {"\nm9v", "\xfe\x6f\x6f"},
      {"Z\n9v", "\x67\xff\x6f"},
      {"Zm\nv", "\x66\x6f\xef"},
      // ...the fourth sets all eight bits of the third byte.
      {"Zm9\n", "fo\xff"},
      {"Zm 9v", "fo\xfd\xbf"},  // a space shifts every later group
      // "=" in the first or second place is not a stop; it reads like "/".
      {"=m9v", "\xfe\x6f\x6f"},
      {"Z=9v", "\x67\xff\x6f"},
      // The same after whole groups of the alphabet.
      {"Zm9vYmFy\nm9v", "foobar\xfe\x6f\x6f"},
      {"Zm9vYmFyZm9v=Zm9v", "foobarfoo\xfd\x99\xbd\xbf"},
      {"Zm9vYmFyZg==Zm9v", "foobarf"},
      {"Zm9vYmFyZm8", "foobarfo"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QvBase64::decode64(c.text), c.bytes) << c.text;
}

TEST(QvBase64Test, TableMarksEverythingOutsideTheAlphabet) {
  int inside = 0;
  for (int b = 0; b < 256; ++b) {
    const auto pos = QvBase64::alphabet64.find(static_cast<char>(b));
    if (pos == std::string::npos) {
      EXPECT_EQ(QvBase64::table64[b], -1) << b;
    } else {
      EXPECT_EQ(QvBase64::table64[b], static_cast<int64_t>(pos)) << b;
      ++inside;
    }
  }
  EXPECT_EQ(inside, 64);
  EXPECT_EQ(QvBase64::table64['='], -1);
  EXPECT_EQ(QvBase64::table64[0], -1);
}

TEST(QvBase64Test, RoundTripsEveryByteValueAtEveryLength) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) {
    bytes.push_back(static_cast<char>(i * 37 + 11));
    ASSERT_EQ(QvBase64::decode64(QvBase64::encode64(bytes)), bytes) << i;
  }
}

}  // namespace
