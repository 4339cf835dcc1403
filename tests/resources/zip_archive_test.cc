#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "include/cef_stream.h"
#include "include/wrapper/cef_zip_archive.h"
#include "tests/resources/zip_fixture.h"

namespace {

using velmora_test::ReadBytes;
using velmora_test::WriteBytes;
using velmora_test::WriteZip;
using velmora_test::ZipEntry;

class ZipArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = velmora_test::MakeTempDir("velmora-zip"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  CefRefPtr<CefZipArchive> Load(const std::string& path,
                                const std::string& password,
                                bool overwrite,
                                size_t* count) {
    CefRefPtr<CefZipArchive> archive = new CefZipArchive();
    *count = archive->Load(CefStreamReader::CreateForFile(path), password, overwrite);
    return archive;
  }

  std::string EntryText(CefRefPtr<CefZipArchive> archive, const std::string& name) {
    CefRefPtr<CefZipArchive::File> file = archive->GetFile(name);
    if (!file)
      return "<missing>";
    return std::string(reinterpret_cast<const char*>(file->GetData()), file->GetDataSize());
  }

  std::string dir_;
};

TEST_F(ZipArchiveTest, LoadsPasswordArchiveWithLowerCaseNames) {
  const std::string zip = dir_ + "/res.pak";
  const std::string big(300 * 1024, 'q');
  for (bool deflate : {true, false}) {
    SCOPED_TRACE(deflate ? "deflated" : "stored");
    std::filesystem::remove(zip);
    ASSERT_TRUE(WriteZip(zip,
                         {{"index.html", "<p>home</p>"},
                          {"Img/Logo.PNG", "png-bytes"},
                          {"docs/", ""},
                          {"empty.txt", ""},
                          {"big.bin", big}},
                         "482913", deflate));
    size_t count = 0;
    CefRefPtr<CefZipArchive> archive = Load(zip, "482913", true, &count);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(archive->GetFileCount(), 3u);
    EXPECT_EQ(EntryText(archive, "index.html"), "<p>home</p>");
    // Names are stored in lower case and found in any case.
    CefZipArchive::FileMap files;
    archive->GetFiles(files);
    EXPECT_EQ(files.count(CefString("img/logo.png")), 1u);
    EXPECT_EQ(EntryText(archive, "img/logo.png"), "png-bytes");
    EXPECT_EQ(EntryText(archive, "IMG/LOGO.png"), "png-bytes");
    // Folders and empty entries are left out.
    EXPECT_FALSE(archive->HasFile("docs/"));
    EXPECT_FALSE(archive->HasFile("empty.txt"));
    EXPECT_TRUE(EntryText(archive, "big.bin") == big);
  }
}

TEST_F(ZipArchiveTest, LaterEntriesReplaceEarlierOnlyWhenAsked) {
  const std::string zip = dir_ + "/dup.zip";
  ASSERT_TRUE(WriteZip(zip, {{"Page.html", "first"}, {"other.css", "x"}, {"page.HTML", "second"}},
                       "111111"));
  size_t count = 0;
  EXPECT_EQ(EntryText(Load(zip, "111111", true, &count), "page.html"), "second");
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(EntryText(Load(zip, "111111", false, &count), "page.html"), "first");
  EXPECT_EQ(count, 2u);
}

TEST_F(ZipArchiveTest, BadArchivesLoadNothing) {
  const std::string good = dir_ + "/good.zip";
  ASSERT_TRUE(WriteZip(good, {{"a.html", std::string(2000, 'a')}, {"b.html", "bbbb"}}, "123456"));
  const std::string bytes = ReadBytes(good);
  struct Case {
    const char* what;
    std::string content;
    std::string password;
  } cases[] = {
      {"wrong password", bytes, "654321"},
      {"no password", bytes, ""},
      {"empty file", "", "123456"},
      {"not a zip", std::string(4096, 'Z'), "123456"},
      {"cut in half", bytes.substr(0, bytes.size() / 2), "123456"},
      {"end record only", bytes.substr(bytes.size() - 22), "123456"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_ + "/bad.zip";
    WriteBytes(path, c.content);
    size_t count = 99;
    CefRefPtr<CefZipArchive> archive = Load(path, c.password, true, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(archive->GetFileCount(), 0u);
  }
  // A zip with no entries at all.
  const std::string none = dir_ + "/none.zip";
  ASSERT_TRUE(WriteZip(none, {}, "123456"));
  size_t count = 99;
  Load(none, "123456", true, &count);
  EXPECT_EQ(count, 0u);
  // No stream at all.
  CefRefPtr<CefZipArchive> archive = new CefZipArchive();
  EXPECT_EQ(archive->Load(nullptr, "123456", true), 0u);
}

TEST_F(ZipArchiveTest, DamagedEntryEndsTheLoadKeepingEarlierEntries) {
  const std::string zip = dir_ + "/damaged.zip";
  ASSERT_TRUE(WriteZip(zip,
                       {{"one.txt", "FIRST-ENTRY-CONTENT"},
                        {"two.txt", "SECOND-ENTRY-CONTENT"},
                        {"three.txt", "THIRD-ENTRY-CONTENT"}},
                       "", /*deflate=*/false));
  std::string bytes = ReadBytes(zip);
  const size_t at = bytes.find("SECOND-ENTRY-CONTENT");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 3] = 'x';  // the checksum no longer matches
  WriteBytes(zip, bytes);
  size_t count = 0;
  CefRefPtr<CefZipArchive> archive = Load(zip, "", true, &count);
  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(archive->HasFile("one.txt"));
  EXPECT_FALSE(archive->HasFile("two.txt"));
  EXPECT_FALSE(archive->HasFile("three.txt"));
}

TEST_F(ZipArchiveTest, EntryStreamsAreIndependentAndOutliveTheArchive) {
  const std::string zip = dir_ + "/s.zip";
  ASSERT_TRUE(WriteZip(zip, {{"clip.webm", std::string(5000, 'w')}}, "222222"));
  size_t count = 0;
  CefRefPtr<CefZipArchive> archive = Load(zip, "222222", true, &count);
  CefRefPtr<CefStreamReader> first = archive->GetFile("clip.webm")->GetStreamReader();
  CefRefPtr<CefStreamReader> second = archive->GetFile("clip.webm")->GetStreamReader();
  archive->Clear();
  archive = nullptr;
  char buf[6000];
  EXPECT_EQ(first->Read(buf, 1, sizeof(buf)), 5000u);
  EXPECT_NE(first->Eof(), 0);
  EXPECT_EQ(second->Tell(), 0);
  EXPECT_EQ(second->Seek(0, SEEK_END), 0);
  EXPECT_EQ(second->Tell(), 5000);
}

// Runs a program with arguments in a folder; its exit status, or -1.
int RunIn(const std::string& dir, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid;
  int status = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
    waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The bundle's archive is made by the zip tool; its output must load.
TEST_F(ZipArchiveTest, LoadsArchiveMadeByTheZipTool) {
  const std::string src = dir_ + "/src";
  std::filesystem::create_directories(src + "/Css");
  WriteBytes(src + "/index.html", "<html>zip tool</html>");
  WriteBytes(src + "/Css/Site.css", std::string(10000, 'c'));
  if (RunIn(src, {"zip", "-q", "-r", "-P", "907312", dir_ + "/tool.zip", "."}) != 0)
    GTEST_SKIP() << "the zip tool is not installed";
  size_t count = 0;
  CefRefPtr<CefZipArchive> archive = Load(dir_ + "/tool.zip", "907312", true, &count);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(EntryText(archive, "index.html"), "<html>zip tool</html>");
  EXPECT_TRUE(archive->HasFile("css/site.css"));
  Load(dir_ + "/tool.zip", "907313", true, &count);
  EXPECT_EQ(count, 0u);
}

// The set-up step builds the bundle's archive from the shipped pages with the
// deployment's password; the result must hold the pages the client opens.
TEST_F(ZipArchiveTest, SetupBuildsTheShippedArchive) {
  const std::string build = dir_ + "/build";
  std::filesystem::create_directories(build + "/secrets");
  WriteBytes(build + "/secrets/archive_password", "640215");
  if (RunIn(VELMORA_SOURCE_DIR, {"zip", "-v"}) != 0)
    GTEST_SKIP() << "the zip tool is not installed";
  ASSERT_EQ(RunIn(VELMORA_SOURCE_DIR,
                  {VELMORA_SOURCE_DIR "/script/setup.d/30-res-pak", build}),
            0);
  EXPECT_TRUE(std::filesystem::is_directory(build + "/bundle/Resources/cache"));
  size_t count = 0;
  CefRefPtr<CefZipArchive> archive =
      Load(build + "/bundle/Resources/res.pak", "640215", true, &count);
  for (const char* page : {"index.html", "upload.html", "ad.html", "css/velmora.css"})
    EXPECT_TRUE(archive->HasFile(page)) << page;
  EXPECT_EQ(EntryText(archive, "index.html"),
            ReadBytes(std::string(VELMORA_SOURCE_DIR) + "/resources/pak/index.html"));
  Load(build + "/bundle/Resources/res.pak", "640216", true, &count);
  EXPECT_EQ(count, 0u);
}

TEST_F(ZipArchiveTest, RemoveFileForgetsTheEntry) {
  const std::string zip = dir_ + "/r.zip";
  ASSERT_TRUE(WriteZip(zip, {{"A.js", "1"}, {"b.js", "2"}}, ""));
  size_t count = 0;
  CefRefPtr<CefZipArchive> archive = Load(zip, "", true, &count);
  EXPECT_TRUE(archive->RemoveFile("a.JS"));
  EXPECT_FALSE(archive->RemoveFile("a.js"));
  EXPECT_EQ(archive->GetFileCount(), 1u);
}

}  // namespace
