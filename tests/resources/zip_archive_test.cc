#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "include/cef_stream.h"
#include "include/wrapper/cef_stream_resource_handler.h"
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

std::string RandomBytes(size_t size) {
  std::mt19937 gen(7);
  std::string out(size, '\0');
  for (char& c : out)
    c = static_cast<char>(gen());
  return out;
}

// Entries are checked when first asked for: a damaged one is never served (and then
// forgotten), while the entries around it are.
TEST_F(ZipArchiveTest, DamagedEntryIsNeverServed) {
  struct Case {
    const char* what;
    std::string password;
    bool deflate;
  } cases[] = {
      {"stored", "", false},
      {"deflated", "", true},
      {"stored, enciphered", "731902", false},
  };
  const std::string second = RandomBytes(3000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string zip = dir_ + "/damaged.zip";
    std::filesystem::remove(zip);
    ASSERT_TRUE(WriteZip(zip,
                         {{"one.txt", "FIRST-ENTRY-CONTENT"},
                          {"two.txt", second},
                          {"three.txt", "THIRD-ENTRY-CONTENT"}},
                         c.password, c.deflate));
    std::string bytes = ReadBytes(zip);
    // A byte in the middle of the second entry's stored data.
    const size_t at = bytes.find("two.txt") + 30 + 7 + 200;
    ASSERT_LT(at, bytes.size());
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    WriteBytes(zip, bytes);
    size_t count = 0;
    CefRefPtr<CefZipArchive> archive = Load(zip, c.password, true, &count);
    EXPECT_EQ(count, 3u);
    CefZipArchive::FileMap files;
    archive->GetFiles(files);
    ASSERT_EQ(files.count(CefString("two.txt")), 1u);
    // Read through a copy of the index it reads as nothing; asked by name, it is refused.
    EXPECT_EQ(files[CefString("two.txt")]->GetDataSize(), 0u);
    EXPECT_EQ(files[CefString("two.txt")]->GetData(), nullptr);
    EXPECT_EQ(archive->GetFile("two.txt"), nullptr);
    EXPECT_FALSE(archive->HasFile("two.txt"));
    EXPECT_EQ(EntryText(archive, "one.txt"), "FIRST-ENTRY-CONTENT");
    EXPECT_EQ(EntryText(archive, "three.txt"), "THIRD-ENTRY-CONTENT");
  }
}

// Counts what is read from an archive held in memory.
class CountingReader : public CefReadHandler {
 public:
  explicit CountingReader(std::string bytes) : bytes_(std::move(bytes)) {}
  size_t Read(void* ptr, size_t size, size_t n) override {
    const size_t want = std::min(size * n, bytes_.size() - pos_) / size * size;
    std::memcpy(ptr, bytes_.data() + pos_, want);
    pos_ += want;
    read_ += want;
    return want / size;
  }
  int Seek(int64_t offset, int whence) override {
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? pos_ : bytes_.size();
    if (base + offset < 0 || base + offset > static_cast<int64_t>(bytes_.size()))
      return -1;
    pos_ = static_cast<size_t>(base + offset);
    return 0;
  }
  int64_t Tell() override { return static_cast<int64_t>(pos_); }
  int Eof() override { return pos_ >= bytes_.size(); }
  bool MayBlock() override { return false; }
  size_t read() const { return read_; }

 private:
  const std::string bytes_;
  size_t pos_ = 0;
  size_t read_ = 0;
  IMPLEMENT_REFCOUNTING(CountingReader);
};

// Loading reads the index, not the entries: the page a client asks for costs its own
// bytes, whatever else the archive holds.
TEST_F(ZipArchiveTest, EntriesAreReadOnlyWhenAskedFor) {
  const std::string zip = dir_ + "/lazy.zip";
  const std::string big = RandomBytes(4 << 20);
  ASSERT_TRUE(WriteZip(zip, {{"index.html", "<p>start</p>"}, {"big.bin", big}}, "550731"));
  CefRefPtr<CountingReader> reader = new CountingReader(ReadBytes(zip));
  CefRefPtr<CefZipArchive> archive = new CefZipArchive();
  EXPECT_EQ(archive->Load(CefStreamReader::CreateForHandler(reader), "550731", true), 2u);
  EXPECT_LT(reader->read(), 100u * 1024);
  EXPECT_EQ(EntryText(archive, "index.html"), "<p>start</p>");
  EXPECT_LT(reader->read(), 200u * 1024);
  EXPECT_TRUE(EntryText(archive, "big.bin") == big);
  EXPECT_GE(reader->read(), big.size());
}

// An answer over an entry hands the engine the entry's own bytes: no copy of the body.
TEST_F(ZipArchiveTest, EntryAnswersHandOverTheEntrysOwnBytes) {
  const std::string zip = dir_ + "/m.zip";
  ASSERT_TRUE(WriteZip(zip, {{"clip.webm", std::string(70000, 'w')}}, "402211"));
  size_t count = 0;
  CefRefPtr<CefZipArchive> archive = Load(zip, "402211", true, &count);
  CefRefPtr<CefZipArchive::File> file = archive->GetFile("clip.webm");
  ASSERT_TRUE(file);
  CefRefPtr<CefStreamReader> stream = file->GetStreamReader();
  ASSERT_EQ(stream->Seek(0, SEEK_END), 0);  // as a range answer measures it
  ASSERT_EQ(stream->Seek(0, SEEK_SET), 0);
  CefRefPtr<CefStreamResourceHandler> handler = new CefStreamResourceHandler("video/webm", stream);
  CefRefPtr<CefBaseRefCounted> owner;
  const void* data = nullptr;
  size_t size = 0;
  ASSERT_TRUE(handler->TakeMemoryBody(owner, data, size));
  EXPECT_EQ(data, file->GetData());
  EXPECT_EQ(size, 70000u);
  // The bytes outlive the archive, the entry and the handler while the owner is held.
  archive = nullptr;
  file = nullptr;
  handler = nullptr;
  stream = nullptr;
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), std::string(70000, 'w'));
  // A stream over a file is read as usual.
  WriteBytes(dir_ + "/plain.txt", "plain");
  CefRefPtr<CefStreamResourceHandler> file_handler = new CefStreamResourceHandler(
      "text/plain", CefStreamReader::CreateForFile(dir_ + "/plain.txt"));
  EXPECT_FALSE(file_handler->TakeMemoryBody(owner, data, size));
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

// Drains an on-demand stream in small reads; true when it reached its end cleanly.
bool DrainStream(CefRefPtr<CefStreamReader> stream, std::string& out) {
  char buf[7000];
  while (size_t n = stream->Read(buf, 1, sizeof(buf)))
    out.append(buf, n);
  return stream->Eof() != 0;
}

// A large entry is handed out as it is unpacked: its first bytes cost a piece of the
// entry, not all of it; the entry is kept once it passed its checks (or, read without
// keeping, it is not). A damaged one fails
// the stream before its end (never a clean short end), is dropped, and fails the answer.
TEST_F(ZipArchiveTest, OnDemandStreamsUnpackAsTheyAreReadAndFailDamagedEntries) {
  const std::string text = RandomBytes(600 * 1024) + std::string(600 * 1024, 'z');
  struct Case {
    const char* what;
    std::string password;
    bool deflate;
  } cases[] = {
      {"deflated, enciphered", "918273", true},
      {"stored, enciphered", "918273", false},
      {"deflated", "", true},
      {"stored", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string zip = dir_ + "/od.zip";
    std::filesystem::remove(zip);
    ASSERT_TRUE(WriteZip(zip, {{"Page.html", text}, {"tail.txt", "TAIL"}}, c.password, c.deflate));
    const std::string bytes = ReadBytes(zip);
    {
      CefRefPtr<CountingReader> reader = new CountingReader(bytes);
      CefRefPtr<CefZipArchive> archive = new CefZipArchive();
      ASSERT_EQ(archive->Load(CefStreamReader::CreateForHandler(reader), c.password, true), 2u);
      CefRefPtr<CefZipArchive::File> file = archive->FindFile("PAGE.html");
      ASSERT_TRUE(file);
      EXPECT_EQ(file->GetIndexedSize(), text.size());
      EXPECT_FALSE(file->IsUnpacked());
      CefRefPtr<CefStreamReader> stream = file->GetOnDemandStreamReader();
      char first[16];
      ASSERT_EQ(stream->Read(first, 1, sizeof(first)), sizeof(first));
      EXPECT_LT(reader->read(), 300u * 1024);
      std::string out(first, sizeof(first));
      EXPECT_TRUE(DrainStream(stream, out));
      EXPECT_TRUE(out == text);
      EXPECT_TRUE(file->IsUnpacked());
      EXPECT_TRUE(
          std::string(reinterpret_cast<const char*>(file->GetData()), file->GetDataSize()) == text);
    }
    {
      // Read without keeping: the same bytes, measured first as a range answer does.
      size_t count = 0;
      CefRefPtr<CefZipArchive> archive = Load(zip, c.password, true, &count);
      CefRefPtr<CefZipArchive::File> file = archive->FindFile("page.html");
      ASSERT_TRUE(file);
      CefRefPtr<CefStreamReader> stream = file->GetPassingStreamReader();
      ASSERT_EQ(stream->Seek(0, SEEK_END), 0);
      EXPECT_EQ(stream->Tell(), static_cast<int64_t>(text.size()));
      ASSERT_EQ(stream->Seek(0, SEEK_SET), 0);
      std::string out;
      EXPECT_TRUE(DrainStream(stream, out));
      EXPECT_TRUE(out == text);
      EXPECT_FALSE(file->IsUnpacked());
    }
    // Damage near the entry's end: the bytes before it come out, then the stream fails.
    std::string damaged = bytes;
    const size_t at = damaged.find("tail.txt") - 2000;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x21);
    WriteBytes(zip, damaged);
    size_t count = 0;
    CefRefPtr<CefZipArchive> archive = Load(zip, c.password, true, &count);
    ASSERT_EQ(count, 2u);
    CefRefPtr<CefZipArchive::File> file = archive->FindFile("page.html");
    ASSERT_TRUE(file);
    CefRefPtr<CefStreamResourceHandler> handler =
        new CefStreamResourceHandler("text/html", file->GetOnDemandStreamReader());
    CefRefPtr<CefPullStream> pulled;
    int64_t size = 0;
    ASSERT_TRUE(handler->TakePullBody(pulled, size));
    EXPECT_EQ(size, static_cast<int64_t>(text.size()));
    std::string out;
    EXPECT_FALSE(DrainStream(pulled.get(), out));
    EXPECT_LT(out.size(), text.size());
    EXPECT_EQ(archive->FindFile("page.html"), nullptr);
    EXPECT_EQ(archive->GetFile("page.html"), nullptr);
    EXPECT_EQ(EntryText(archive, "tail.txt"), "TAIL");
    {
      // Not kept, a damaged entry fails the same way, and is forgotten.
      CefRefPtr<CefZipArchive> again = Load(zip, c.password, true, &count);
      CefRefPtr<CefZipArchive::File> passing = again->FindFile("page.html");
      ASSERT_TRUE(passing);
      std::string got;
      EXPECT_FALSE(DrainStream(passing->GetPassingStreamReader(), got));
      EXPECT_LT(got.size(), text.size());
      EXPECT_EQ(again->FindFile("page.html"), nullptr);
      EXPECT_EQ(EntryText(again, "tail.txt"), "TAIL");
    }
    // Read through the handler, the same entry fails the request rather than end short.
    char buf[4096];
    int bytes_read = 0;
    CefRefPtr<CefStreamResourceHandler> again =
        new CefStreamResourceHandler("text/html", file->GetOnDemandStreamReader());
    EXPECT_FALSE(again->Read(buf, sizeof(buf), bytes_read, nullptr));
    EXPECT_LT(bytes_read, 0);
    // A memory stream is no pull body.
    CefRefPtr<CefStreamResourceHandler> memory =
        new CefStreamResourceHandler("text/plain", archive->GetFile("tail.txt")->GetStreamReader());
    EXPECT_FALSE(memory->TakePullBody(pulled, size));
  }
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
  // The classic cipher checks a password against one byte of an entry's header, which a
  // wrong password passes once in 256 (the zip tool's header bytes are random): such an
  // entry may be listed, but it never reads as its content.
  CefRefPtr<CefZipArchive> wrong = Load(dir_ + "/tool.zip", "907313", true, &count);
  EXPECT_LE(count, 2u);
  EXPECT_NE(EntryText(wrong, "index.html"), "<html>zip tool</html>");
  EXPECT_NE(EntryText(wrong, "css/site.css"), std::string(10000, 'c'));
}

// The set-up step packs the shipped pages with the project's packer, which reads the
// deployment's password from its file; the result must hold the pages the client opens,
// leave hidden files out, and open with no other password.
TEST_F(ZipArchiveTest, SetupBuildsTheShippedArchive) {
  const std::string build = dir_ + "/build";
  std::filesystem::create_directories(build + "/secrets");
  const std::string password = "5f0c9a1e77d24b3c8e6a0f19b2d4c6e8a1b3c5d7";
  WriteBytes(build + "/secrets/archive_password", password);
  setenv("VELMORA_PAK", VELMORA_PAK_PATH, 1);
  ASSERT_EQ(RunIn(VELMORA_SOURCE_DIR, {VELMORA_SOURCE_DIR "/script/setup.d/30-res-pak", build}), 0);
  EXPECT_TRUE(std::filesystem::is_directory(build + "/bundle/Resources/cache"));
  size_t count = 0;
  CefRefPtr<CefZipArchive> archive =
      Load(build + "/bundle/Resources/res.pak", password, true, &count);
  size_t shipped = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(VELMORA_SOURCE_DIR "/resources/pak"))
    shipped += entry.is_regular_file() && entry.path().filename().string()[0] != '.';
  EXPECT_EQ(count, shipped);
  for (const char* page : {"index.html", "upload.html", "ad.html", "css/velmora.css"})
    EXPECT_TRUE(archive->HasFile(page)) << page;
  EXPECT_EQ(EntryText(archive, "index.html"),
            ReadBytes(std::string(VELMORA_SOURCE_DIR) + "/resources/pak/index.html"));
  Load(build + "/bundle/Resources/res.pak", password.substr(0, 39) + "9", true, &count);
  EXPECT_EQ(count, 0u);
}

// The packer's archives: deflated where that helps, stored where not, hidden names left
// out, every entry readable with the password from the file and none without it.
TEST_F(ZipArchiveTest, PackerWritesPasswordArchives) {
  const std::string src = dir_ + "/src";
  std::filesystem::create_directories(src + "/Img");
  std::filesystem::create_directories(src + "/.git");
  const std::string noise = RandomBytes(300000);
  const std::string text(200000, 't');
  WriteBytes(src + "/index.html", text);
  WriteBytes(src + "/Img/noise.bin", noise);
  WriteBytes(src + "/.hidden", "no");
  WriteBytes(src + "/.git/config", "no");
  WriteBytes(src + "/empty.txt", "");
  WriteBytes(dir_ + "/password", "a-long-random-password-of-the-deployment\n");
  ASSERT_EQ(RunIn(dir_, {VELMORA_PAK_PATH, "--password-file", dir_ + "/password", "--output",
                         dir_ + "/out.pak", src}),
            0);
  // Deflated text makes the archive far smaller than its content.
  EXPECT_LT(ReadBytes(dir_ + "/out.pak").size(), noise.size() + 20000);
  size_t count = 0;
  CefRefPtr<CefZipArchive> archive =
      Load(dir_ + "/out.pak", "a-long-random-password-of-the-deployment", true, &count);
  EXPECT_EQ(count, 2u);
  EXPECT_TRUE(EntryText(archive, "index.html") == text);
  EXPECT_TRUE(EntryText(archive, "img/noise.bin") == noise);
  EXPECT_FALSE(archive->HasFile(".hidden"));
  EXPECT_FALSE(archive->HasFile(".git/config"));
  Load(dir_ + "/out.pak", "", true, &count);
  EXPECT_EQ(count, 0u);
  // Usage and input errors end with a non-zero status and write nothing.
  struct Case {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"no password file", {VELMORA_PAK_PATH, "--output", dir_ + "/x.pak", src}},
      {"missing password file",
       {VELMORA_PAK_PATH, "--password-file", dir_ + "/none", "--output", dir_ + "/x.pak", src}},
      {"missing folder",
       {VELMORA_PAK_PATH, "--password-file", dir_ + "/password", "--output", dir_ + "/x.pak",
        dir_ + "/none"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(RunIn(dir_, c.args), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/x.pak"));
  }
}

// The set-up makes a long random archive password (replacing an old short one, and
// rebuilding the archive with it) and keeps the settings database private.
TEST_F(ZipArchiveTest, SetupMakesALongPasswordAndPrivateFiles) {
  const std::string build = dir_ + "/build";
  std::filesystem::create_directories(build + "/secrets");
  std::filesystem::create_directories(build + "/bundle/Resources");
  WriteBytes(build + "/secrets/archive_password", "640215");
  setenv("VELMORA_PAK", VELMORA_PAK_PATH, 1);
  ASSERT_EQ(RunIn(VELMORA_SOURCE_DIR, {VELMORA_SOURCE_DIR "/script/setup", build}), 0);
  const std::string password = ReadBytes(build + "/secrets/archive_password");
  EXPECT_GE(password.size(), 32u);
  EXPECT_EQ(password.find_first_not_of("0123456789abcdef"), std::string::npos);
  size_t count = 0;
  Load(build + "/bundle/Resources/res.pak", password, true, &count);
  EXPECT_GT(count, 0u);
  Load(build + "/bundle/Resources/res.pak", "640215", true, &count);
  EXPECT_EQ(count, 0u);
  const auto perms = std::filesystem::status(build + "/bundle/Resources/Rovel.db").permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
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
