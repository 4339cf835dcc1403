/*
 * Checks stream readers and the Base64, URI and MIME helpers against small inputs with known
 * answers. The stream tests move one reader step by step, so an expectation depends on the
 * position left by earlier reads and seeks. The parser tests compare results call by call, in no
 * needed order. Only the file test creates files, in a temporary folder it removes at its end.
 */
#include <cstdio>
#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "include/cef_parser.h"
#include "include/cef_stream.h"
#include "tests/resources/zip_fixture.h"

namespace {

TEST(StreamReaderTest, MemoryStreamReadSeekTellEof) {
  const std::string data = "0123456789";
  CefRefPtr<CefStreamReader> s = CefStreamReader::CreateForData(data.data(), data.size());
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->MayBlock());
  char buf[16] = {};
  // Whole items only: 10 bytes hold three items of 3.
  EXPECT_EQ(s->Read(buf, 3, 5), 3u);
  EXPECT_EQ(std::string(buf, 9), "012345678");
  EXPECT_EQ(s->Tell(), 9);
  EXPECT_EQ(s->Eof(), 0);
  // One byte is left, so a request for 16 returns 1 and moves the position from 9 to 10, where Eof
  // turns non-zero.
  EXPECT_EQ(s->Read(buf, 1, 16), 1u);
  EXPECT_NE(s->Eof(), 0);

  // The rows run in order on one reader. Stepping back 4 from 10 gives 6; the next two aim at 11
  // and -1, outside 0 to 10, so they must fail and leave 6 in place. In the last row 3 + INT64_MAX
  // would overflow a signed sum.
  struct Case {
    int64_t offset;
    int whence;
    int result;
    int64_t tell;
  } seeks[] = {
      {0, SEEK_END, 0, 10},   {-4, SEEK_CUR, 0, 6},         {1, SEEK_END, -1, 6},
      {-11, SEEK_END, -1, 6}, {3, SEEK_SET, 0, 3},          {-1, SEEK_SET, -1, 3},
      {2, 99, -1, 3},         {INT64_MAX, SEEK_CUR, -1, 3},
  };
  for (const Case& c : seeks) {
    SCOPED_TRACE(testing::Message() << c.offset << " " << c.whence);
    EXPECT_EQ(s->Seek(c.offset, c.whence), c.result);
    EXPECT_EQ(s->Tell(), c.tell);
  }
  // The data was copied: changing the source changes nothing.
  std::string source = "abc";
  CefRefPtr<CefStreamReader> copy = CefStreamReader::CreateForData(source.data(), source.size());
  source[0] = 'X';
  EXPECT_EQ(copy->Read(buf, 1, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "abc");
  // Null data is refused when a size is claimed, but accepted with size 0.
  EXPECT_FALSE(CefStreamReader::CreateForData(nullptr, 5));
  EXPECT_TRUE(CefStreamReader::CreateForData(nullptr, 0));
}

TEST(StreamReaderTest, FileStreamOnlyForRegularFiles) {
  const std::string dir = velmora_test::MakeTempDir("velmora-stream");
  velmora_test::WriteBytes(dir + "/f.txt", "hello file");
  CefRefPtr<CefStreamReader> s = CefStreamReader::CreateForFile(dir + "/f.txt");
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->MayBlock());
  EXPECT_EQ(s->Seek(0, SEEK_END), 0);
  EXPECT_EQ(s->Tell(), 10);
  EXPECT_EQ(s->Seek(6, SEEK_SET), 0);
  char buf[8];
  EXPECT_EQ(s->Read(buf, 1, sizeof(buf)), 4u);
  EXPECT_EQ(std::string(buf, 4), "file");
  EXPECT_NE(s->Eof(), 0);

  EXPECT_FALSE(CefStreamReader::CreateForFile(dir + "/missing"));
  EXPECT_FALSE(CefStreamReader::CreateForFile(dir));  // a folder
  EXPECT_FALSE(CefStreamReader::CreateForFile(""));
  // The explicit length 7 keeps the NUL and the x; without it the string would end at f.txt.
  EXPECT_FALSE(CefStreamReader::CreateForFile(std::string("f.txt\0x", 7)));
  std::filesystem::remove_all(dir);
}

TEST(ParserTest, Base64RoundTripsAndRejectsBadText) {
  for (const std::string& bytes :
       {std::string(), std::string("f"), std::string("fo"), std::string("foo"), std::string("foob"),
        std::string("\x00\xff\x10\x80", 4)}) {
    const CefString text = CefBase64Encode(bytes.data(), bytes.size());
    CefRefPtr<CefBinaryValue> back = CefBase64Decode(text);
    ASSERT_TRUE(back) << text.ToString();
    EXPECT_EQ(std::string(static_cast<const char*>(back->GetRawData()), back->GetSize()), bytes);
  }
  EXPECT_EQ(CefBase64Encode("foob", 4).ToString(), "Zm9vYg==");
  CefRefPtr<CefBinaryValue> spaced = CefBase64Decode("Zm9v\nYmFy");
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->GetSize(), 6u);
  // Refused in turn: a character outside the alphabet, a lone character (6 bits, too few for a
  // byte), the same after a full group, data after padding, excess padding, and padding in front.
  for (const char* bad : {"Zm9v!", "Z", "Zm9vY", "Zg=x", "Zg===", "=Zg="})
    EXPECT_FALSE(CefBase64Decode(bad)) << bad;
}

TEST(ParserTest, UriEncodeDecode) {
  EXPECT_EQ(CefURIEncode("a b/c?d=é", false).ToString(), "a%20b%2Fc%3Fd%3D%C3%A9");
  EXPECT_EQ(CefURIEncode("a b", true).ToString(), "a+b");
  EXPECT_EQ(CefURIEncode("-_.!~*'()", false).ToString(), "-_.!~*'()");

  // Rules are bit flags, kept as int so rows can join them with |. UU_NORMAL alone turns %41 into
  // A but keeps %20 and %2F, which need their own flags; malformed escapes such as %zz pass
  // through unchanged.
  struct Case {
    const char* in;
    int rules;
    const char* out;
  } cases[] = {
      {"a%20b%2Fc%41", UU_NORMAL, "a%20b%2FcA"},
      {"a%20b%2Fc", UU_NORMAL | UU_SPACES | UU_PATH_SEPARATORS, "a b/c"},
      {"%2e%2e%2fetc", UU_NORMAL, "..%2fetc"},
      {"%3F%23", UU_NORMAL, "%3F%23"},
      {"%3F%23", UU_NORMAL | UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS, "?#"},
      {"a+b", UU_REPLACE_PLUS_WITH_SPACE, "a b"},
      {"%00%0a", UU_NORMAL | UU_SPACES, "%00%0a"},
      {"%zz%4", UU_NORMAL, "%zz%4"},
      {"%41", UU_NONE, "%41"},
      {"%C3%A9", UU_NORMAL, "é"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CefURIDecode(c.in, true, static_cast<cef_uri_unescape_rule_t>(c.rules)).ToString(),
              c.out)
        << c.in;
  }
  // Without UTF-8 conversion each byte is one character.
  EXPECT_EQ(CefURIDecode("%C3%A9", false, UU_NORMAL).ToString16(), std::u16string(u"\u00c3\u00a9"));
}

TEST(ParserTest, MimeTypesByExtension) {
  struct Case {
    const char* ext;
    const char* type;
  } cases[] = {
      {"html", "text/html"},
      {"HTM", "text/html"},
      {"js", "text/javascript"},
      {"css", "text/css"},
      {"png", "image/png"},
      {"svg", "image/svg+xml"},
      {"webm", "video/webm"},
      {"ogg", "audio/ogg"},
      {"wav", "audio/wav"},
      {"mp4", "video/mp4"},
      {"json", "application/json"},
      {"", ""},
      {"nosuch", ""},
      {"html/x", ""},
  };
  // Matching ignores case, as HTM shows, and an unknown extension gives an empty type, not a
  // default.
  for (const Case& c : cases)
    EXPECT_EQ(CefGetMimeType(c.ext).ToString(), c.type) << c.ext;
}

}  // namespace
