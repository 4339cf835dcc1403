#include "assistant/file_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <string>

#include "tests/config/temp_dir.h"

namespace {

TEST(FileMd5Test, DigestsFilesAndRefusesWhatCannotBeRead) {
  TempDir dir;
  std::string big;
  for (int i = 0; i < 20000; ++i)
    big.push_back(static_cast<char>(i * 7));
  const std::string big_digest = *FileMD5HashCreateWithPath(dir.Write("big", big), 8192);

  EXPECT_EQ(getFileMD5WithPath(dir.Write("empty", "")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(getFileMD5WithPath(dir.Write("abc", "abc")), "900150983cd24fb0d6963f7d28e17f72");
  // Chunking does not change the digest; 0 means the default chunk.
  for (size_t chunk : {0u, 1u, 3u, 4096u, 8192u, 65536u})
    EXPECT_EQ(FileMD5HashCreateWithPath(dir.File("big"), chunk), big_digest) << chunk;
  // Unreadable: no digest, and "" from the text form.
  for (const std::string& path : {dir.File("missing"), dir.path(), std::string()}) {
    EXPECT_EQ(FileMD5HashCreateWithPath(path, 0), std::nullopt) << path;
    EXPECT_EQ(getFileMD5WithPath(path), "") << path;
  }
}

TEST(FindFileTest, FindsFilesAndFoldersButNotTheEmptyPath) {
  TempDir dir;
  dir.Write("file", "x");
  EXPECT_TRUE(FindFile(dir.File("file")));
  EXPECT_TRUE(FindFile(dir.path()));
  EXPECT_FALSE(FindFile(dir.File("missing")));
  EXPECT_FALSE(FindFile(""));  // although the current folder exists
  ASSERT_EQ(::symlink(dir.File("missing").c_str(), dir.File("dangling").c_str()), 0);
  EXPECT_FALSE(FindFile(dir.File("dangling")));
}

// replace_all makes the same single pass as replace_all_distinct (it never ends otherwise
// for "a" -> "aa"), so both take the same table.
TEST(TextHelpersTest, IntostringAndReplaceAll) {
  EXPECT_EQ(intostring(0), "0");
  EXPECT_EQ(intostring(-1), "-1");
  EXPECT_EQ(intostring(INT32_MAX), "2147483647");
  EXPECT_EQ(intostring(INT32_MIN), "-2147483648");

  struct Case {
    std::string text, search, replacement, expected;
  };
  const Case cases[] = {
      {"aaa", "a", "aa", "aaaaaa"},  // inserted text is not searched again
      {"a\\b\"c", "\\", "\\\\", "a\\\\b\"c"},
      {"\"q\"", "\"", "\\\"", "\\\"q\\\""},
      {"abcabc", "bc", "", "aa"},
      {"abc", "x", "y", "abc"},
      {"abc", "", "x", "abc"},  // an empty search changes nothing (and ends)
      {"", "a", "b", ""},
  };
  for (const Case& c : cases) {
    for (auto replace : {&replace_all_distinct, &replace_all}) {
      std::string text = c.text;
      std::string& same = replace(text, c.search, c.replacement);
      EXPECT_EQ(&same, &text);
      EXPECT_EQ(text, c.expected) << c.search;
    }
  }
}

TEST(ReadFileBytesTest, ReadsRegularFilesWithinTheLimitOnly) {
  TempDir dir;
  const std::string data(10000, 'x');
  EXPECT_EQ(ReadFileBytes(dir.Write("data", data), 10000), data);
  EXPECT_EQ(ReadFileBytes(dir.Write("empty", ""), 10), "");
  EXPECT_EQ(ReadFileBytes(dir.File("data"), 9999), std::nullopt);
  EXPECT_EQ(ReadFileBytes(dir.File("missing"), 10), std::nullopt);
  EXPECT_EQ(ReadFileBytes(dir.path(), 10), std::nullopt);
  EXPECT_EQ(ReadFileBytes("", 10), std::nullopt);
}

TEST(WriteFileAtomicallyTest, ReplacesWholeFilesAndLeavesNoTemporaries) {
  TempDir dir;
  const std::string target = dir.Write("doc.txt", "old");
  EXPECT_TRUE(WriteFileAtomically(target, "new contents"));
  EXPECT_EQ(dir.Read("doc.txt"), "new contents");
  EXPECT_FALSE(WriteFileAtomically(dir.File("no/such/folder/doc.txt"), "x"));
  EXPECT_FALSE(WriteFileAtomically("", "x"));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
    ++entries;
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(LastPathComponent("a/b/c.txt"), "c.txt");
  EXPECT_EQ(LastPathComponent("c.txt"), "c.txt");
  EXPECT_EQ(LastPathComponent("a/"), "");
}

}  // namespace
