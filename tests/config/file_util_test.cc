#include "assistant/file_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <future>
#include <string>

#include "assistant/config_decrypt.h"
#include "assistant/config_document.h"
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

// A named pipe where a file is read (the stored configuration, the configuration key, a
// package) is refused at once instead of blocking the reader until someone writes to it.
TEST(ReadFileBytesTest, NamedPipesAreRefusedWithoutBlocking) {
  TempDir dir;
  const std::string pipe = dir.File("getXML4.txt");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The same pipe stands for the stored configuration and for the configuration key.
  setenv("VELMORA_RESOURCES", (dir.path() + "/").c_str(), 1);
  setenv("VELMORA_CONFIG_PRIVATE_KEY", pipe.c_str(), 1);
  auto reads = std::async(std::launch::async, [&] {
    return !ReadFileBytes(pipe, 1 << 20) && !FileMD5HashCreateWithPath(pipe, 0) &&
           getFileMD5WithPath(pipe).empty() && ReadStoredConfig().IsEmpty() &&
           DecryptConfig(std::string(1024, 'A')) == "";
  });
  if (reads.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    // Release every blocked open (each read opens anew), so that the test ends with its
    // failure.
    for (int i = 0;
         i < 1000 && reads.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready;
         ++i) {
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0)
        ::close(fd);
    }
    FAIL() << "a read blocked on the named pipe";
  }
  EXPECT_TRUE(reads.get());
  unsetenv("VELMORA_RESOURCES");
  unsetenv("VELMORA_CONFIG_PRIVATE_KEY");
}

// Temporary names fit whatever the final name's length: a name of 255 bytes (the most a
// folder takes) is written; one byte more fails and leaves nothing.
TEST(WriteFileAtomicallyTest, NamesUpToTheLongestAreWritten) {
  TempDir dir;
  const std::string longest(255, 'n');
  EXPECT_TRUE(WriteFileAtomically(dir.File(longest), "whole"));
  EXPECT_EQ(dir.Read(longest), "whole");
  EXPECT_FALSE(WriteFileAtomically(dir.File(longest + "x"), "whole"));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
    ++entries;
  EXPECT_EQ(entries, 1);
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
