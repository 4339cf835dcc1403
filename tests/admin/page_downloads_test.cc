// Page downloads: the navigation policy, attachment names, data URLs and the native
// fetches against the demo bank into a temporary XDG download folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "assistant/file_util.h"
#include "assistant/page_downloads.h"
#include "assistant/qv_base64.h"
#include "assistant/response_log.h"
#include "assistant/system_log.h"
#include "base/xdg_dirs.h"
#include "tests/admin/admin_fixture.h"
#include "tests/config/temp_dir.h"
#include "tools/demobank/package_bytes.h"

namespace {

using admin_test::RunUntil;

// Each row gives an address and the whole plan expected for it. Listed endings match in any case
// (REPORT.XLS, b.Pkg), while the word for a download matches only in certain spellings, so
// Download and DOWNLOAD count and downLoad does not.
TEST(NavigationPolicyTest, Table) {
  struct Case {
    std::string url;
    bool allow, blob, simple, attachment;
    // Empty when the plan has nothing to log, which here is each row that neither names a listed
    // file nor is refused for its ending.
    std::string log;
  };
  const std::string base = "http://127.0.0.1:8080/";
  // A query after a listed ending changes the outcome: x.xls is fetched as a simple download,
  // x.xls?id=1 is refused with no fetch, and the same address under download/ is refused but
  // fetched as an attachment. A blob:https address is found even behind a fragment, where it wins
  // over the .xls before it, whereas blob:http is simply allowed. A slash after dir.zip does not
  // hide its ending, and a.xlsx is not a listed one.
  const Case cases[] = {
      {base + "files/REPORT.XLS", false, false, true, false,
       "internalURL is " + base + "files/REPORT.XLS"},
      {base + "a/b.Pkg", false, false, true, false, "internalURL is " + base + "a/b.Pkg"},
      {base + "x.xls?id=1", false, false, false, false, "externalURL is " + base + "x.xls?id=1"},
      {base + "download/x.xls?id=1", false, false, false, true,
       "externalURL is " + base + "download/x.xls?id=1"},
      {base + "Download.html", true, false, false, true, ""},
      {base + "getDOWNLOAD?x=1", true, false, false, true, ""},
      {base + "downLoad.html", true, false, false, false, ""},  // no listed word
      {"blob:https://bank.example/1234", false, true, false, false, ""},
      {base + "x.xls#blob:https", false, true, false, false, ""},
      {"blob:http://127.0.0.1/1234", true, false, false, false, ""},
      {"file:///opt/Velmora/Resources/index.html", true, false, false, false, ""},
      {base + "dir.zip/", false, false, true, false, "internalURL is " + base + "dir.zip/"},
      {base + "page", true, false, false, false, ""},
      {base + "a.xlsx", true, false, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const NavigationPlan plan = PlanNavigation(c.url);
    EXPECT_EQ(plan.allow, c.allow);
    EXPECT_EQ(plan.run_blob_reader, c.blob);
    EXPECT_EQ(plan.simple_download, c.simple);
    EXPECT_EQ(plan.attachment_download, c.attachment);
    EXPECT_EQ(plan.log_line, c.log);
  }
}

// The view never downloads by itself: what it would save instead of showing is ignored.
TEST(NavigationPolicyTest, ResponsesThatWouldBecomeDownloadsAreIgnored) {
  struct Case {
    std::map<std::string, std::string> headers;
    bool can_show, allow;
  };
  // The header's name and the word attachment are matched in any case, and a blank before the
  // value is skipped. Either reason is enough to refuse: an attachment that could be shown is
  // refused, and so is a response that cannot be shown and has no header at all.
  const Case cases[] = {
      {{}, true, true},
      {{{"Content-Disposition", "inline"}}, true, true},
      {{{"content-disposition", " Attachment; filename=\"a.zip\""}}, true, false},
      {{{"Content-Disposition", "attachment"}}, false, false},
      {{}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.headers) + (c.can_show ? " shown" : " not shown"));
    EXPECT_EQ(DecidePolicyForNavigationResponse("text/html", c.headers, c.can_show), c.allow);
  }
}

TEST(NavigationPolicyTest, BlobReaderEscapesItsAddress) {
  // Holds each character that could end a single-quoted script string early: the quote, the
  // backslash, the newline and U+2028, which older JavaScript engines take as a line end.
  const std::string hostile = "blob:https://x/'; alert(1); '\\\n\u2028";
  const std::string script = BlobReaderScript(hostile);
  EXPECT_NE(script.find("var blobUrl = 'blob:https://x/\\'; alert(1); \\'\\\\\\n\\u2028';"),
            std::string::npos)
      << script;
  EXPECT_NE(script.find("ReadBlobFile"), std::string::npos);
  EXPECT_NE(script.find("'Msxml3.XMLHTTP'"), std::string::npos);
}

TEST(AttachmentNameTest, Table) {
  struct Case {
    std::string header;
    std::optional<std::string> name;
  };
  // Only the last path component counts, so ../../etc/passwd gives passwd, while "dir/" has
  // nothing after its slash and gives no name. The first of two filename fields wins, the extended
  // filename* form is not read, and a filename= inside quotes is part of the quoted name and does
  // not start a new field.
  const Case cases[] = {
      {"attachment; filename=\"report.xls\"", "report.xls"},
      {"attachment; filename=report.xls", "report.xls"},
      {"attachment;filename=a.txt;filename=b.txt", "a.txt"},
      {"inline; name=x; filename=\"../../etc/passwd\"", "passwd"},
      {"attachment; filename=\"..\"", std::nullopt},
      {"attachment; filename=\"dir/\"", std::nullopt},
      {"attachment; filename=", std::nullopt},
      {"attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.txt", std::nullopt},
      {"attachment", std::nullopt},
      {"", std::nullopt},
      {"attachment; filename=\"a=b filename=c.txt\"", "a=b filename=c.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(AttachmentFileName(c.header), c.name);
  }
  // The name is what follows the last slash, so text without a slash has none. The extension is
  // looked for in that last part only, which is why the dot in a.b/c is ignored, but a query is
  // not cut off first: c.tar.gz?x=.y gives y.
  EXPECT_EQ(fileNameWithURL("http://h/a/b.zip"), "b.zip");
  EXPECT_EQ(fileNameWithURL("nothing"), "");
  EXPECT_EQ(PathExtension("http://h/a.b/c"), "");
  EXPECT_EQ(PathExtension("http://h/a/c.tar.gz?x=.y"), "y");
}

// Takes the place of the real dialogs and returns at once, so no test blocks on a button. The
// tests use the size of shown as their signal that a download has finished.
class RecordingAlerts : public ModalAlerts {
 public:
  int RunModal(const AlertSpec& alert) override {
    shown.push_back(alert);
    return 0;
  }
  std::vector<AlertSpec> shown;
};

// Sends saves to the dl folder under root_ through a user-dirs.dirs file of its own. The folder is
// not created here: a test that needs files in it beforehand makes it, and otherwise the first
// save does.
class PageDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", root_.File("config").c_str(), 1);
    std::filesystem::create_directories(root_.File("config"));
    root_.Write("config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + root_.File("dl") + "\"\n");
    SetPageDownloadAlerts(alerts_);
    const std::string settings = root_.Write("velmora.conf", "\n");
    bank_ = std::make_unique<admin_test::DemoBank>(settings, root_.File("url"));
  }
  void TearDown() override {
    SetPageDownloadAlerts(nullptr);
    unsetenv("XDG_CONFIG_HOME");
  }
  // The error code turns a missing folder into an empty list instead of an exception. Directory
  // order is unspecified, so the names are sorted to compare with fixed lists.
  std::vector<std::string> Saved() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(root_.File("dl"), error))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Members are destroyed in reverse order, so bank_ goes before root_, the folder holding the
  // settings and address files it was given.
  TempDir root_;
  std::shared_ptr<RecordingAlerts> alerts_ = std::make_shared<RecordingAlerts>();
  std::unique_ptr<admin_test::DemoBank> bank_;
};

TEST_F(PageDownloadTest, ListedFileIsFetchedSavedAndAnnounced) {
  const std::string url = bank_->packages() + "Statement.XLS";
  // False keeps the view from loading the address; the same call starts the native fetch, whose
  // notice arrives later while RunUntil waits.
  EXPECT_FALSE(DecidePolicyForNavigationAction(url, "GET", "", {}));
  ASSERT_TRUE(RunUntil([&] { return alerts_->shown.size() == 1; }));
  EXPECT_EQ(root_.Read("dl/Statement.XLS"), demobank::PackageBytes("Statement.XLS"));
  EXPECT_EQ(alerts_->shown[0].message, "信息");
  EXPECT_EQ(alerts_->shown[0].informative, "下载完成");
  EXPECT_EQ(alerts_->shown[0].buttons, std::vector<std::string>{"确定"});
  EXPECT_TRUE(alerts_->shown[0].warning);
}

TEST_F(PageDownloadTest, DownloadAddressSavesUnderItsAttachmentName) {
  const std::string url = bank_->packages() + "Download.html?as=..%2F..%2Fnotes.txt&x=1";
  // Here the navigation is allowed and the attachment is fetched as well. The suggested name
  // decodes to ../../notes.txt, of which only notes.txt is kept.
  EXPECT_TRUE(DecidePolicyForNavigationAction(url, "POST", "a=1", {}));
  ASSERT_TRUE(RunUntil([&] { return alerts_->shown.size() == 1; }));
  EXPECT_EQ(Saved(), std::vector<std::string>{"notes.txt"});
  EXPECT_FALSE(std::filesystem::exists(root_.File("notes.txt")));
}

// The response's header fields and data are logged first, each on one line, whether or
// not anything is saved; a session cookie and a large body are not written out.
TEST_F(PageDownloadTest, ResponseIsLoggedBeforeItIsSaved) {
  // The observer appends to logs under this lock. The reads and clears made without it come only
  // after the observer has been taken away.
  std::mutex lock;
  std::vector<std::string> logs;
  SetAssistantLogObserver([&](const std::string& line) {
    std::lock_guard<std::mutex> hold(lock);
    logs.push_back(line);
  });
  const std::map<std::string, std::string> headers = {
      {"Content-Disposition", "attachment; filename=\"a.txt\""},
      {"Set-Cookie", "SESSION=secret-value; HttpOnly"},
      {"X-Note", "line\r\nbreak"},
  };
  EXPECT_TRUE(attachmentwritefile(headers, "abc"));
  // With no header there is no name to save under, so the call returns false, yet its two lines
  // are still expected in the log.
  EXPECT_FALSE(attachmentwritefile({}, std::string(100, 'z') + "END"));
  SetAssistantLogObserver({});
  EXPECT_TRUE(RunUntil([&] { return alerts_->shown.size() == 1; }));  // the one save's
  ASSERT_GE(logs.size(), 5u);
  // The fields come in the order of the map's keys. Quotes inside a value are escaped and the line
  // break is written as \x0D\x0A, so a header cannot start a log line of its own.
  EXPECT_EQ(logs[0],
            "dic:{\"Content-Disposition\" = \"attachment; filename=\\\"a.txt\\\"\"; "
            "\"Set-Cookie\" = \"(hidden)\"; \"X-Note\" = \"line\\x0D\\x0Abreak\";}");
  EXPECT_EQ(logs[1], "data:{length = 3, bytes = 0x616263}");
  EXPECT_EQ(logs[2], root_.File("dl/a.txt"));  // the saved path
  EXPECT_EQ(logs[3], "dic:{}");
  const auto hex = [](const std::string& bytes) {
    std::string text;
    char two[3];
    // The unsigned type matters where char is signed: a byte 0x80 would widen to ffffff80, and the
    // three-byte buffer would keep only ff.
    for (unsigned char c : bytes) {
      std::snprintf(two, sizeof(two), "%02x", c);
      text += two;
    }
    return text;
  };
  // Over 32 bytes: the first 24 and the last 8.
  EXPECT_EQ(logs[4], "data:{length = 103, bytes = 0x" + hex(std::string(24, 'z')) + " ... " +
                         hex("zzzzzEND") + "}");
  for (const std::string& line : logs)
    EXPECT_EQ(line.find("secret-value"), std::string::npos) << line;
  // A download from a server logs the same two lines while its body streams to the file.
  logs.clear();
  // Emptied so that the wait for one notice below cannot be met by the earlier save's.
  alerts_->shown.clear();
  SetAssistantLogObserver([&](const std::string& line) {
    std::lock_guard<std::mutex> hold(lock);
    logs.push_back(line);
  });
  attachmentdownload(bank_->packages() + "Download.deb?as=streamed.deb", "GET", "");
  ASSERT_TRUE(RunUntil([&] { return alerts_->shown.size() == 1; })) << "no notice";
  SetAssistantLogObserver({});
  const std::string package = demobank::PackageBytes("Download.deb");
  // More than 32 bytes makes the expected data line the shortened form, which a streamed body can
  // match only if both its first 24 and its last 8 bytes were kept.
  ASSERT_GT(package.size(), 32u);
  // Keeps just the three lines whose order matters and cuts the first two down to their labels,
  // since the server's header values are not fixed here. The saved path must come last.
  std::vector<std::string> streamed;
  for (const std::string& line : logs) {
    if (line.rfind("dic:", 0) == 0 || line.rfind("data:", 0) == 0)
      streamed.push_back(line.substr(0, line.find(':') + 1));
    else if (line == root_.File("dl/streamed.deb"))
      streamed.push_back(line);
  }
  EXPECT_EQ(streamed, (std::vector<std::string>{"dic:", "data:", root_.File("dl/streamed.deb")}));
  EXPECT_NE(std::find(logs.begin(), logs.end(), "data:" + DataText(package)), logs.end());
  EXPECT_EQ(root_.Read("dl/streamed.deb"), package);

  // A response that names no file, or one that cannot be used, saves nothing and shows
  // nothing, and is logged all the same.
  for (const std::string& url : {bank_->base() + "download/plain.bin",
                                 bank_->packages() + "Download.deb?as=.."}) {
    SCOPED_TRACE(url);
    logs.clear();
    // No notice will come for these addresses, so the data line is the only sign that the response
    // has been handled.
    std::atomic<bool> logged{false};
    SetAssistantLogObserver([&](const std::string& line) {
      std::lock_guard<std::mutex> hold(lock);
      logs.push_back(line);
      if (line.rfind("data:", 0) == 0)
        logged = true;
    });
    attachmentdownload(url, "GET", "");
    EXPECT_TRUE(RunUntil([&] { return logged.load(); })) << "no data line";
    SetAssistantLogObserver({});
    std::lock_guard<std::mutex> hold(lock);
    // Exactly three lines also shows that no saved path was logged.
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[1].rfind("dic:{", 0), 0u) << logs[1];
    EXPECT_EQ(logs[2].rfind("data:{length = ", 0), 0u) << logs[2];
    // The body was not empty, so the data line describes what arrived even though nothing is kept.
    EXPECT_NE(logs[2], "data:{length = 0, bytes = 0x}");
  }
  EXPECT_EQ(alerts_->shown.size(), 1u);  // still only the one save's

  // The two edges of the format: no bytes leave a bare 0x, and 32 bytes are still written in full,
  // with shortening starting at 33.
  EXPECT_EQ(DataText(""), "{length = 0, bytes = 0x}");
  EXPECT_EQ(DataText(std::string(32, '\xff')),
            "{length = 32, bytes = 0x" + hex(std::string(32, '\xff')) + "}");
}

TEST_F(PageDownloadTest, WritesNeverDestroyWhatIsThere) {
  std::filesystem::create_directories(root_.File("dl"));
  root_.Write("dl/keep.txt", "precious");
  EXPECT_FALSE(SaveDownload("keep.txt", ""));  // nothing came: the file stays
  EXPECT_EQ(root_.Read("dl/keep.txt"), "precious");
  // Each of these leaves no usable last component, a/.. included, since it ends in the parent
  // folder.
  for (const char* bad : {"", ".", "..", "a/.."})
    EXPECT_FALSE(SaveDownload(bad, "x")) << bad;
  EXPECT_EQ(Saved(), std::vector<std::string>{"keep.txt"});
  // A failed download with an empty body saves nothing and shows nothing.
  simpledownload("http://127.0.0.1:1/keep.txt");
  // Addresses that are no web addresses are never fetched, even when their words ask for
  // a download (an own page in a folder named "Downloads").
  for (const std::string& local :
       {"file://" + root_.File("Downloads/index.html"), "file://" + root_.File("dl/keep.txt"),
        std::string("http:///a.zip")}) {
    DecidePolicyForNavigationAction(local, "GET", "", {});
    attachmentdownload(local, "GET", "");
  }
  // The condition never holds, so this runs to its time limit and gives a wrongly started fetch
  // the chance to save or show something before the checks.
  RunUntil([] { return false; }, 1);
  EXPECT_EQ(root_.Read("dl/keep.txt"), "precious");
  EXPECT_TRUE(alerts_->shown.empty());
}

// A download arrives whole under a name that fits, or it is reported as failed and leaves
// what was there as it was (no partial or temporary file).
TEST_F(PageDownloadTest, DownloadsArriveWholeOrAreReportedAsFailed) {
  std::filesystem::create_directories(root_.File("dl"));
  // 251 letters and the four of .deb make 255 bytes, the usual Linux limit for one file name; the
  // failing row with 252 letters is one byte over.
  const std::string longest = std::string(251, 'n') + ".deb";  // 255 bytes
  struct Case {
    std::string query;
    std::string saved_as;  // "" for a failure
  };
  const Case cases[] = {
      {"cut=32768&size=3000000&as=keep.deb", ""},
      {"unended=1&size=300000&as=keep.deb", ""},
      {"as=" + std::string(252, 'x') + ".deb", ""},
      {"as=" + longest, longest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query.substr(0, 40));
    // The first two rows suggest this very name, so a partial body written straight to its
    // destination would destroy the old content.
    root_.Write("dl/keep.deb", "precious");
    alerts_->shown.clear();
    attachmentdownload(bank_->packages() + "Download.deb?" + c.query, "GET", "");
    // Unlike a response without a usable name, a download that fails on the way or cannot be saved
    // does show a notice, and only its text tells the two outcomes apart.
    ASSERT_TRUE(RunUntil([&] { return alerts_->shown.size() == 1; })) << "no notice";
    EXPECT_EQ(alerts_->shown[0].informative, c.saved_as.empty() ? "下载失败" : "下载完成");
    EXPECT_EQ(root_.Read("dl/keep.deb"), "precious");
    const std::vector<std::string> kept = {"keep.deb"};
    // Already in the order Saved() returns, as k sorts before n.
    const std::vector<std::string> both = {"keep.deb", c.saved_as};
    EXPECT_EQ(Saved(), c.saved_as.empty() ? kept : both);
    if (!c.saved_as.empty())
      std::filesystem::remove(root_.File("dl/" + c.saved_as));
  }
}

// A server's name never makes a hidden file, and the download folder is never the home
// folder itself, which xdg-user-dirs names for a missing folder.
TEST_F(PageDownloadTest, ServerNamesStayOutOfHiddenFilesAndTheHomeFolder) {
  // The last component is taken first and its leading dots are then dropped: a/..bashrc becomes
  // ..bashrc and then bashrc. A name of dots alone has nothing left and is refused, while a dot at
  // the end stays.
  const std::pair<std::string, std::optional<std::string>> names[] = {
      {".profile", "profile"}, {"a/..bashrc", "bashrc"},   {"...", std::nullopt},
      {"x/.", std::nullopt},   {"notes.txt", "notes.txt"}, {"a.b.", "a.b."},
  };
  for (const auto& [suggested, safe] : names)
    EXPECT_EQ(ServerFileName(suggested), safe) << suggested;

  const std::string home = root_.File("home");
  std::filesystem::create_directories(home);
  const char* old_home = std::getenv("HOME");
  // Copied into a string because setenv may invalidate the text that getenv pointed to.
  const std::string saved_home = old_home ? old_home : "";
  setenv("HOME", home.c_str(), 1);
  // Every spelling that comes down to the home folder, and the root folder too, falls back to
  // Downloads under home. A real subfolder is used as written, without its trailing slash.
  const std::pair<std::string, std::string> folders[] = {
      {"$HOME/", home + "/Downloads"},  {"$HOME", home + "/Downloads"},
      {"$HOME/.", home + "/Downloads"}, {"/", home + "/Downloads"},
      {"$HOME/Get", home + "/Get"},     {home + "/Get/", home + "/Get"},
  };
  for (const auto& [written, used] : folders) {
    // The file is rewritten between calls, so UserDownloadDir must read it afresh each time and
    // not keep an earlier answer.
    root_.Write("config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + written + "\"\n");
    EXPECT_EQ(UserDownloadDir(), used) << written;
  }

  root_.Write("config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n");
  root_.Write("home/.profile", "the user's own");
  // Both rules meet here: the folder written as home becomes home/Downloads and the name .profile
  // becomes profile, so the user's own file is out of reach twice over.
  attachmentdownload(bank_->packages() + "Download.deb?as=.profile", "GET", "");
  ASSERT_TRUE(RunUntil([&] { return alerts_->shown.size() == 1; })) << "no notice";
  EXPECT_EQ(root_.Read("home/.profile"), "the user's own");
  EXPECT_EQ(root_.Read("home/Downloads/profile"), demobank::PackageBytes("Download.deb"));
  setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(PageDownloadTest, DataUrlsGetTimeNames) {
  const std::string payload = QvBase64::encode64("<xml/>");
  struct Case {
    std::string data_url;
    std::string extension;
  };
  // Only the plain text/xml form earns an extension. A second comma in the header part loses it,
  // and a payload with no data: prefix has none, but in all four rows the payload must still
  // decode to the same bytes.
  const Case cases[] = {
      {"data:text/xml;base64," + payload, ".xls"},
      {"data:text/plain;base64," + payload, ""},
      {"data:text/xml;charset=a,b;base64," + payload, ""},  // a second comma
      {payload, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data_url);
    // Clears the previous row's files, so Saved() below holds only the two written for this one.
    std::filesystem::remove_all(root_.File("dl"));
    const auto before = std::time(nullptr);
    simplewriteFIle(c.data_url);
    simplewriteFIle(c.data_url);  // the same second: a second file, not a replacement
    const auto names = Saved();
    ASSERT_EQ(names.size(), 2u);
    for (const auto& name : names) {
      EXPECT_EQ(root_.Read("dl/" + name), "<xml/>");
      EXPECT_EQ(PathExtension(name).empty(), c.extension.empty()) << name;
      // stoll reads the leading digits and stops at the first other character, so this holds the
      // name to begin with a time in seconds no earlier than the start of the row, whatever
      // follows it.
      EXPECT_GE(std::stoll(name), static_cast<long long>(before));
    }
  }
  // Four rows with two saves each make eight notices, as the list is not cleared between rows.
  RunUntil([&] { return alerts_->shown.size() == 8; });
  EXPECT_EQ(alerts_->shown.size(), 8u);
}

}  // namespace
