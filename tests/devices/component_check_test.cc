// The component status check and its three commands, over a stored configuration and
// files of the test's own.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "assistant/component_check.h"
#include "assistant/file_util.h"
#include "assistant/usb_key.h"
#include "devices_fixture.h"
#include "tests/config/recording_sink.h"

namespace {

constexpr const char* kMd5Abc = "900150983cd24fb0d6963f7d28e17f72";    // "abc"
constexpr const char* kMd5Empty = "d41d8cd98f00b204e9800998ecf8427e";  // no bytes
// A marker for Item, which then leaves the md5 attribute out; an empty string instead writes
// md5="", so the two cases can be told apart.
constexpr const char* kNoDigest = "(no md5 attribute)";

// Gives each test a folder of small files to list. A test writes a configuration naming them with
// WriteConfig and Item, may attach a key, and then runs the check.
class ComponentCheckTest : public DevicesFixture {
 protected:
  void SetUp() override {
    DevicesFixture::SetUp();
    files_ = dir() + "/installed";
    std::filesystem::create_directories(files_);
    WriteFile(files_ + "/abc", "abc");
    WriteFile(files_ + "/empty", "");
    // A named pipe and a socket, which exist but have no bytes to digest.
    ASSERT_EQ(::mkfifo(File("pipe").c_str(), 0600), 0);
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socket_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = File("socket");
    // sun_path is a short fixed array. The strict comparison leaves room for the closing zero,
    // which copy does not write and the zeroed address supplies.
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when socket_ may still be -1.
    if (socket_ >= 0)
      ::close(socket_);
    DevicesFixture::TearDown();
  }
  std::string File(const std::string& name) const { return files_ + "/" + name; }

  // <item type=T><file local=P md5=D/>...</item>, written as the stored configuration.
  void WriteConfig(const std::string& items) const {
    WriteFile(resources() + "/getXML4.txt", "<?xml version=\"1.0\"?><root>" + items + "</root>");
  }
  static std::string Item(const std::string& type,
                          const std::vector<std::pair<std::string, std::string>>& files) {
    // Values go into the XML unescaped, so callers must pass text that needs no escaping.
    std::string xml = "<item type=\"" + type + "\" name=\"n\">";
    for (const auto& [path, md5] : files) {
      xml += "<file local=\"" + path + "\"";
      if (md5 != kNoDigest)
        xml += " md5=\"" + md5 + "\"";
      xml += "/>";
    }
    return xml + "</item>";
  }
  // Attaches a key of the given family through the demo libraries.
  void AttachKey(int key_type) {
    // All three libraries are installed whatever the type; the state text alone tells the families
    // apart. For kKeyTypeHDZB it is "keytype = 9" followed by "hdzb.keytype = 0". Any type other
    // than HDZB and FT is taken as wd, so kKeyTypeNone must not be passed here.
    InstallLibrary("libHDZBUkeyAPI.so");
    InstallLibrary("libKavro_FT_InterPass3000.so");
    InstallLibrary("libWDKavro.so");
    const char* family = key_type == kKeyTypeHDZB ? "hdzb"
                         : key_type == kKeyTypeFT ? "ft3000"
                                                  : "wd";
    WriteState("keytype = 9\n" + std::string(family) + ".keytype = 0\n");
  }

  std::string files_;
  int socket_ = -1;
};

struct StatusCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // "@x": the test's file x
  const char* status;
};

// googletest finds this by its name and signature and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.name;
}

class ComponentStatusTest : public ComponentCheckTest,
                            public ::testing::WithParamInterface<StatusCase> {};

// The item of type "other" lists a missing file ahead of the item under test. If types were mixed
// up, that file would turn each expected "0" or "2" into "1".
TEST_P(ComponentStatusTest, FirstProblemDecides) {
  std::vector<std::pair<std::string, std::string>> files;
  for (auto [path, md5] : GetParam().files) {
    // "@abc" becomes the path of the test's file abc, and "@" alone becomes the folder itself with
    // a trailing slash. The emptiness test comes first because EmptyPath passes "".
    if (!path.empty() && path[0] == '@')
      path = File(path.substr(1));
    files.emplace_back(path, md5);
  }
  WriteConfig(Item("other", {{File("missing"), kMd5Abc}}) + Item("safe", files));
  const ComponentStatus result = CheckComponent("safe");
  EXPECT_EQ(result.status, GetParam().status);
  EXPECT_TRUE(result.has_items);
}

// "0" means no problem, "1" a path that is missing or not accepted, "2" a file that exists but
// does not match. The files are judged in the order listed and the first problem gives the status,
// so the same two faulty entries give "1" in MissingThenWrong and "2" in WrongThenMissing. Digests
// are compared exactly: the right one in upper case still gives "2".
INSTANTIATE_TEST_SUITE_P(
    Files,
    ComponentStatusTest,
    ::testing::Values(
        StatusCase{"AllIntact", {{"@abc", kMd5Abc}, {"@empty", kMd5Empty}}, "0"},
        StatusCase{"NothingListed", {}, "0"},
        StatusCase{"MissingThenWrong", {{"@nothere", kMd5Abc}, {"@abc", kMd5Empty}}, "1"},
        StatusCase{"WrongThenMissing", {{"@abc", kMd5Empty}, {"@nothere", kMd5Abc}}, "2"},
        StatusCase{"UpperCaseDigest", {{"@abc", "900150983CD24FB0D6963F7D28E17F72"}}, "2"},
        StatusCase{"EmptyPath", {{"", kMd5Empty}}, "1"},
        StatusCase{"EmptyDigestOfReadableFile", {{"@abc", ""}}, "2"},
        StatusCase{"Folder", {{"@", kMd5Empty}}, "2"},
        // Only absolute paths without ".." are looked at.
        StatusCase{"RelativePath", {{"installed/abc", kMd5Abc}}, "1"},
        StatusCase{"DotDotSegment", {{"@../installed/abc", kMd5Abc}}, "1"},
        // Devices and pipes are never opened: the check neither blocks nor reads them.
        StatusCase{"CharacterDevice", {{"/dev/zero", kMd5Empty}}, "2"},
        // What cannot be read without blocking or acting is never intact, whatever digest
        // is listed.
        StatusCase{"DeviceWithEmptyDigest", {{"/dev/null", ""}}, "2"},
        StatusCase{"DeviceWithoutDigest", {{"/dev/null", kNoDigest}}, "2"},
        StatusCase{"PipeWithEmptyDigest", {{"@pipe", ""}}, "2"},
        StatusCase{"SocketWithoutDigest", {{"@socket", kNoDigest}}, "2"},
        // A folder, or a file that cannot be read, has the empty digest: it matches an
        // empty or absent listed digest (the path need only exist) and no other.
        StatusCase{"FolderWithoutDigest", {{"@", kNoDigest}}, "0"},
        StatusCase{"FolderWithEmptyDigest", {{"@", ""}}, "0"},
        StatusCase{"UnreadableFileWithEmptyDigest", {{"/proc/self/mem", ""}}, "0"},
        StatusCase{"UnreadableFileWithoutDigest", {{"/proc/self/mem", kNoDigest}}, "0"},
        StatusCase{"UnreadableFileWithDigest", {{"/proc/self/mem", kMd5Empty}}, "2"},
        StatusCase{"FolderThenWrongDigest", {{"@", ""}, {"@abc", kMd5Empty}}, "2"},
        StatusCase{"EmptyFileWithoutDigest", {{"@empty", kNoDigest}}, "2"},
        StatusCase{"UnreadableAfterIntact", {{"@abc", kMd5Abc}, {"@pipe", ""}}, "2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComponentCheckTest, PipeIsNotOpened) {
  // Opening a pipe for reading normally blocks until a writer appears, and none ever does here, so
  // a check that opened it that way would hang instead of failing.
  ASSERT_EQ(::mkfifo(File("fifo").c_str(), 0600), 0);
  WriteConfig(Item("safe", {{File("fifo"), kMd5Empty}}));
  EXPECT_EQ(CheckComponent("safe").status, "2");  // returns at once: no writer is needed
}

// One check digests every file with the same context and buffer: files larger than one
// read, smaller ones after them and an unreadable one between keep their own digests.
TEST_F(ComponentCheckTest, EachFileOfOneCheckHasItsOwnDigest) {
  // i * 7 alone repeats every 256 bytes; i / 251 shifts the pattern as it goes, so byte 0 is 0 but
  // byte 256 is 1. Blocks read twice or out of order would then change the digest.
  std::string large(700 * 1024, '\0');
  for (size_t i = 0; i < large.size(); ++i)
    large[i] = static_cast<char>(i * 7 + i / 251);
  WriteFile(File("large"), large);
  // small is the beginning of large, so the two agree in their first 5000 bytes and differ only in
  // where they end.
  WriteFile(File("small"), large.substr(0, 5000));
  // The expected digests are taken one file at a time, apart from the check that goes through them
  // all in one run.
  const std::string large_md5 = getFileMD5WithPath(File("large"));
  const std::string small_md5 = getFileMD5WithPath(File("small"));
  // Guards the test itself: two empty or equal digests would let the comparisons below pass
  // without showing anything.
  ASSERT_EQ(large_md5.size(), 32u);
  ASSERT_NE(large_md5, small_md5);
  const std::vector<std::pair<std::string, std::string>> intact = {
      {File("small"), small_md5}, {File("large"), large_md5}, {File("abc"), kMd5Abc},
      {File("empty"), kMd5Empty}, {File("large"), large_md5}, {File("small"), small_md5}};
  WriteConfig(Item("safe", intact));
  EXPECT_EQ(CheckComponent("safe").status, "0");
  EXPECT_EQ(ListedFileDigest(File("large")), large_md5);
  // The last file's digest is still told apart after a file of another size.
  auto swapped = intact;
  // Only the sixth and last entry is wrong now, so "2" can come only from a check that reached it
  // and computed its digest afresh.
  swapped.back().second = large_md5;
  WriteConfig(Item("safe", swapped));
  EXPECT_EQ(CheckComponent("safe").status, "2");
}

// The first "sign" item is intact and the second lists the wrong digest for empty, so "2" shows
// that the search goes on past the first match. "Sign" matches no item because types are
// case-sensitive, and a type without items gives "0".
TEST_F(ComponentCheckTest, ItemsOfTheSameTypeAreCheckedTogether) {
  WriteConfig(Item("sign", {{File("abc"), kMd5Abc}}) + Item("safe", {{File("abc"), kMd5Abc}}) +
              Item("sign", {{File("empty"), kMd5Abc}}) + "<item><file local=\"/x\"/></item>");
  EXPECT_EQ(CheckComponent("sign").status, "2");
  EXPECT_EQ(CheckComponent("safe").status, "0");
  EXPECT_EQ(CheckComponent("").status, "0");  // an item without type never matches
  EXPECT_EQ(CheckComponent("Sign").status, "0");
}

// The first round writes no file and so covers an absent configuration; the second has an unclosed
// root, the third a valid root without items. The status is "0" each time, as for intact files,
// and only has_items tells the difference.
TEST_F(ComponentCheckTest, NoConfigurationListsNoItems) {
  for (const char* bytes : {"", "<root>", "<root></root>"}) {
    if (*bytes)
      WriteFile(resources() + "/getXML4.txt", bytes);
    const ComponentStatus result = CheckComponent("safe");
    EXPECT_EQ(result.status, "0") << bytes;
    EXPECT_FALSE(result.has_items) << bytes;
  }
}

struct CommandCase {
  const char* name;
  int key;  // attached key type, -1 none
  const char* params;
  // Scripts are compared whole and in order, so an extra, missing or reordered call fails the
  // case.
  std::vector<std::string> sys;       // check_sys
  std::vector<std::string> software;  // check_Software_Page
};

void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

class ComponentCommandTest : public ComponentCheckTest,
                             public ::testing::WithParamInterface<CommandCase> {};

TEST_P(ComponentCommandTest, SendsTheTypesExaminedWithTheirStatus) {
  const CommandCase& c = GetParam();
  // AttachKey has no branch for "no key", so that case must skip it.
  if (c.key != kKeyTypeNone)
    AttachKey(c.key);
  // The statuses show which type was examined: "safe" gives "0", "sign" gives "1" for a missing
  // file, "0" gives "2" for a wrong digest and "2" gives "1". Type "1" is not listed and gives
  // "0".
  WriteConfig(Item("safe", {{File("abc"), kMd5Abc}}) + Item("sign", {{File("gone"), kMd5Abc}}) +
              Item("0", {{File("abc"), kMd5Empty}}) + Item("2", {{File("gone"), ""}}));
  RecordingSink sys;
  CheckSys(c.params, sys);
  EXPECT_EQ(sys.scripts, c.sys);
  RecordingSink software;
  CheckSoftwarePage(c.params, software);
  EXPECT_EQ(software.scripts, c.software);
}

// With a key attached, CheckSys replaces a numeric params by the key family's type: "1" becomes
// "2" for HDZB, and "2" becomes "0" for FT. "sign" stays as it is, and without a key params is
// used unchanged. CheckSoftwarePage sends "safe" and "sign" first, then the family's type, or
// params when there is no key. Quotes, backslashes and newlines in params reach the script
// escaped.
INSTANTIATE_TEST_SUITE_P(
    Commands,
    ComponentCommandTest,
    ::testing::Values(
        CommandCase{"SignWithKey",
                    kKeyTypeHDZB,
                    "sign",
                    {R"(set_sys("sign","1"))"},
                    {R"(set_Software_Page("safe","0"))", R"(set_Software_Page("sign","1"))",
                     R"(set_Software_Page("2","1"))"}},
        CommandCase{"KeyFamilyReplacesParams",
                    kKeyTypeHDZB,
                    "1",
                    {R"(set_sys("2","1"))"},
                    {R"(set_Software_Page("safe","0"))", R"(set_Software_Page("sign","1"))",
                     R"(set_Software_Page("2","1"))"}},
        CommandCase{"FTKeyWithParamsTwo",
                    kKeyTypeFT,
                    "2",
                    {R"(set_sys("0","2"))"},
                    {R"(set_Software_Page("safe","0"))", R"(set_Software_Page("sign","1"))",
                     R"(set_Software_Page("0","2"))"}},
        CommandCase{"NoKeyKeepsParams",
                    kKeyTypeNone,
                    "1",
                    {R"(set_sys("1","0"))"},
                    {R"(set_Software_Page("safe","0"))", R"(set_Software_Page("sign","1"))",
                     R"(set_Software_Page("1","0"))"}},
        CommandCase{"ParamsEscaped",
                    kKeyTypeNone,
                    "a\"b\\c\n",
                    {R"(set_sys("a\"b\\c\n","0"))"},
                    {R"(set_Software_Page("safe","0"))", R"(set_Software_Page("sign","1"))",
                     R"(set_Software_Page("a\"b\\c\n","0"))"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The configuration is well formed but has no item, and a key is attached, so the silence of the
// first two commands is due to the missing items. CheckKeyAndSys answers "0" all the same.
TEST_F(ComponentCheckTest, WithoutItemsOnlyKeyAndSysAnswers) {
  AttachKey(kKeyTypeWD);
  WriteConfig("<data name=\"bank_url\">x</data>");
  RecordingSink page;
  CheckSys("safe", page);
  CheckSoftwarePage("0", page);
  EXPECT_TRUE(page.scripts.empty());
  CheckKeyAndSys(GetKey(), page);
  EXPECT_EQ(page.scripts, std::vector<std::string>{R"(set_keyandsys("0"))"});
}

// The key type is passed in directly, so no key needs attaching. WD looks at type "1", where the
// second file is missing, and gives "1"; FT looks at type "0", which is intact, and gives "0".
TEST_F(ComponentCheckTest, KeyAndSysChecksTheKeysFamily) {
  WriteConfig(Item("1", {{File("abc"), kMd5Abc}, {File("gone"), kMd5Abc}}) +
              Item("0", {{File("abc"), kMd5Abc}}));
  RecordingSink page;
  CheckKeyAndSys(kKeyTypeWD, page);
  CheckKeyAndSys(kKeyTypeFT, page);
  EXPECT_EQ(page.scripts,
            (std::vector<std::string>{R"(set_keyandsys("1"))", R"(set_keyandsys("0"))"}));
}

}  // namespace
