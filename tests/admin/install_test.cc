// Component install and uninstall against the demo bank, with the stand-in installer as
// the installer tool (the tests run as root, so the runner starts it directly).
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "assistant/component_install.h"
#include "tests/admin/admin_fixture.h"
#include "tests/config/temp_dir.h"
#include "tools/demobank/package_bytes.h"

namespace {

using admin_test::RecordedRuns;
using admin_test::RunUntil;
using admin_test::ThreadRecordingSink;

std::string Md5(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned i = 0; i < size; ++i) {
    std::snprintf(two, sizeof(two), "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

std::string Md5Of(const std::string& package) {
  return Md5(demobank::PackageBytes(package));
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "installs start the tool directly only as root";
    std::filesystem::create_directories(root_.File("res"));
    res_ = root_.File("res") + "/";
    setenv("VELMORA_RESOURCES", res_.c_str(), 1);
    tool_ = root_.File("tools/installer");
    admin_test::InstallStandIn(tool_, 1500);
    const std::string settings = root_.Write("velmora.conf", "installer_tool = " + tool_ + "\n");
    setenv("VELMORA_SETTINGS", settings.c_str(), 1);
    bank_ = std::make_unique<admin_test::DemoBank>(settings, root_.File("url"));
    ASSERT_FALSE(bank_->base().empty()) << "the demo bank did not start";
  }
  void TearDown() override {
    bank_.reset();
    unsetenv("VELMORA_RESOURCES");
    unsetenv("VELMORA_SETTINGS");
  }
  // The stored configuration with the given item elements.
  void Config(const std::string& items) {
    root_.Write("res/getXML4.txt", "<?xml version=\"1.0\"?><config>" + items + "</config>");
  }
  std::string Installer(const std::string& address,
                        const std::string& md5,
                        const std::string& name) {
    return "<installer local=\"" + bank_->packages() + address + "\" md5=\"" + md5 + "\">" + name +
           "</installer>";
  }
  // The arguments of every run, each package path given as "copy of <MD5>": the tool runs
  // on a private copy of the package, and the stand-in records the MD5 of what it found.
  std::vector<std::vector<std::string>> RunArgs() {
    std::map<std::string, std::string> copies;  // path -> MD5
    std::ifstream packages(tool_ + ".packages");
    std::string pid, path, md5;
    while (std::getline(packages, pid, '\t') && std::getline(packages, path, '\t') &&
           std::getline(packages, md5))
      copies[path] = md5;
    std::vector<std::vector<std::string>> all;
    for (auto run : RecordedRuns(tool_)) {
      for (size_t i = 1; i < run.args.size(); ++i) {
        if (run.args[i - 1] == "--install" && run.args[i].rfind("/tmp/velmora-package-", 0) == 0)
          run.args[i] = "copy of " + copies[run.args[i]];
      }
      all.push_back(run.args);
    }
    std::sort(all.begin(), all.end());
    return all;
  }
  std::vector<std::string> Args(const std::string& name) {
    return {"--install", "copy of " + Md5(root_.Read("res/" + name))};
  }

  TempDir root_;
  std::string res_, tool_;
  std::unique_ptr<admin_test::DemoBank> bank_;
  std::shared_ptr<ThreadRecordingSink> page_ = std::make_shared<ThreadRecordingSink>();
  std::shared_ptr<ThreadRecordingSink> assistant_ = std::make_shared<ThreadRecordingSink>();
};

TEST_F(InstallTest, FixSysDownloadsVerifiesAndInstalls) {
  Config("<item type=\"safe\">" +
         Installer("velmora-safe.deb", Md5Of("velmora-safe.deb"), "velmora-safe.deb") + "</item>");
  FixSys("safe", "3", false, page_, assistant_);
  ASSERT_TRUE(RunUntil([&] { return assistant_->scripts().size() == 2; }));
  EXPECT_EQ(page_->scripts(), std::vector<std::string>{"set_progress(50)"});
  EXPECT_EQ(assistant_->scripts(), std::vector<std::string>(2, "fix_all_callback('safe','3')"));
  EXPECT_TRUE(assistant_->all_on_main());
  EXPECT_EQ(RunArgs(), std::vector<std::vector<std::string>>{Args("velmora-safe.deb")});
  EXPECT_EQ(root_.Read("res/velmora-safe.deb"), demobank::PackageBytes("velmora-safe.deb"));

  // A second repair finds the verified copy: no download, no progress, an install at once.
  FixSys("safe", "0", true, page_, assistant_);
  ASSERT_TRUE(RunUntil([&] { return assistant_->scripts().size() == 4; }));
  EXPECT_EQ(page_->scripts().size(), 1u);
  EXPECT_EQ(assistant_->scripts().back(), "fix_single_callback('safe','0')");
}

TEST_F(InstallTest, WrongDigestIsNeverInstalledAndLeavesNothing) {
  // A good copy of the same name is in place; the bad download must not replace it.
  root_.Write("res/velmora-sign.deb", "the good old package");
  Config("<item type=\"sign\">" +
         Installer("velmora-sign.deb", std::string(32, '0'), "velmora-sign.deb") + "</item>");
  FixSys("sign", "0", false, page_, assistant_);
  ASSERT_TRUE(RunUntil([&] { return !page_->scripts().empty(); }));
  RunUntil([] { return false; }, 1);
  EXPECT_EQ(page_->scripts(), std::vector<std::string>{"set_progress(50)"});
  EXPECT_TRUE(assistant_->scripts().empty());
  EXPECT_TRUE(RecordedRuns(tool_).empty());
  EXPECT_EQ(root_.Read("res/velmora-sign.deb"), "the good old package");
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(root_.File("res")))
    files += e.path().filename().string()[0] == '.';
  EXPECT_EQ(files, 0u) << "a temporary download was left behind";
}

TEST_F(InstallTest, HostileSuggestedNamesKeepTheirLastComponent) {
  struct Case {
    std::string as;
    bool installed;
  };
  const Case cases[] = {
      {"../../evil/velmora-key-ft.deb", true},
      {"..", false},
      {"sub/.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.as);
    const std::string query =
        "velmora-key-ft.deb?as=" + std::string(g_uri_escape_string(c.as.c_str(), nullptr, TRUE));
    Config("<item type=\"0\">" +
           Installer(query, Md5Of("velmora-key-ft.deb"), "velmora-key-ft.deb") + "</item>");
    std::filesystem::remove(tool_ + ".log");
    ChangeSoftware("0", "00", assistant_);
    RunUntil([&] { return !RecordedRuns(tool_).empty(); }, c.installed ? 20 : 2);
    EXPECT_EQ(RecordedRuns(tool_).size(), c.installed ? 1u : 0u);
    EXPECT_FALSE(std::filesystem::exists(root_.File("evil")));
    if (c.installed) {
      EXPECT_EQ(RunArgs(), std::vector<std::vector<std::string>>{Args("velmora-key-ft.deb")});
    }
  }
  RunUntil([&] { return assistant_->scripts().size() >= 2; });
  EXPECT_EQ(assistant_->scripts().front(), "Software_Page()");
}

// One package present with its digest, one to download: both installed, each on a thread
// of its own, the installer running for one at a time.
TEST_F(InstallTest, TwoPackagesOfOneTypeInstallSideBySide) {
  std::ofstream(tool_ + ".bytes") << 200000;
  root_.Write("res/velmora-key-wd.deb", demobank::PackageBytes("velmora-key-wd.deb"));
  Config("<item type=\"1\">" +
         Installer("velmora-key-wd.deb", Md5Of("velmora-key-wd.deb"), "velmora-key-wd.deb") +
         Installer("velmora-key-wd2.deb", Md5Of("velmora-key-wd2.deb"), "velmora-key-wd2.deb") +
         "</item>");
  FixSys("1", "7", false, page_, assistant_);
  ASSERT_TRUE(RunUntil([&] { return assistant_->scripts().size() == 2 * 196; }, 30));
  EXPECT_EQ(page_->scripts(), std::vector<std::string>{"set_progress(50)"});
  std::vector<std::vector<std::string>> both = {Args("velmora-key-wd.deb"),
                                                Args("velmora-key-wd2.deb")};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(RunArgs(), both);
}

// A package cut short on the way, or one that cannot be saved, is a failed download:
// nothing replaced, no partial or temporary file left, no progress, no install. A name of
// the longest length a folder takes is saved and installed like any other.
TEST_F(InstallTest, PackagesArriveWholeOrNotAtAll) {
  const std::string longest = std::string(251, 'n') + ".deb";  // 255 bytes
  struct Case {
    std::string query;
    size_t size;
    std::string saved_as;  // "" when nothing may be saved
    std::string log;       // the log line that tells what happened
  };
  const Case cases[] = {
      {"?cut=32768&amp;size=3000000", 3000000, "", "announced bytes"},
      {"?unended=1&amp;size=300000", 300000, "", "Connection terminated unexpectedly"},
      {"?as=" + std::string(252, 'x') + ".deb", demobank::kDefaultPackageSize, "",
       "cannot be saved: File name too long"},
      {"?as=" + longest, demobank::kDefaultPackageSize, longest, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query.substr(0, 40));
    admin_test::LogWatch log;
    root_.Write("res/velmora-cut.deb", "the good old package");
    std::filesystem::remove(tool_ + ".log");
    const size_t progress = page_->scripts().size();
    Config("<item type=\"safe\">" +
           Installer("velmora-cut.deb" + c.query,
                     Md5(demobank::PackageBytes("velmora-cut.deb", c.size)), "velmora-cut.deb") +
           "</item>");
    FixSys("safe", "0", false, page_, assistant_);
    if (c.saved_as.empty()) {
      ASSERT_TRUE(RunUntil([&] {
        for (const auto& l : log.lines())
          if (l.find(c.log) != std::string::npos)
            return true;
        return false;
      })) << "no log line with \""
          << c.log << "\"" << testing::PrintToString(log.lines());
      EXPECT_TRUE(RecordedRuns(tool_).empty());
      EXPECT_EQ(page_->scripts().size(), progress) << "progress for a package not saved";
    } else {
      ASSERT_TRUE(RunUntil([&] { return !RecordedRuns(tool_).empty(); })) << "not installed";
      EXPECT_EQ(RunArgs(), std::vector<std::vector<std::string>>{Args(c.saved_as)});
      EXPECT_EQ(page_->scripts().size(), progress + 1);
      EXPECT_EQ(root_.Read("res/" + c.saved_as), demobank::PackageBytes("velmora-cut.deb"));
      std::filesystem::remove(root_.File("res/" + c.saved_as));
    }
    EXPECT_EQ(root_.Read("res/velmora-cut.deb"), "the good old package");
    size_t hidden = 0;
    for (const auto& e : std::filesystem::directory_iterator(root_.File("res")))
      hidden += e.path().filename().string()[0] == '.';
    EXPECT_EQ(hidden, 0u) << "a temporary download was left behind";
  }
}

TEST_F(InstallTest, UninstallRunsInLineOnTheMainThread) {
  root_.Write("res/uninstall_wq.pkg", "shipped");
  ChangeSoftware("1", "0", assistant_);
  // Already done when the call returns: the main thread was blocked until the output ended.
  EXPECT_EQ(assistant_->scripts(), std::vector<std::string>(2, "Software_Page()"));
  EXPECT_EQ(RunArgs(), std::vector<std::vector<std::string>>{Args("uninstall_wq.pkg")});

  for (const char* params : {"3", "", "SAFE"}) {
    ChangeSoftware(params, "0", assistant_);
  }
  EXPECT_EQ(RecordedRuns(tool_).size(), 1u);
}

// A run of the installer that does not end with status 0 is told to the assistant page
// after the run's callbacks, and logged; a run that succeeds is not.
TEST_F(InstallTest, AFailedInstallIsToldToThePage) {
  std::ofstream(tool_ + ".status") << 2;
  admin_test::LogWatch log;
  root_.Write("res/velmora-safe.deb", demobank::PackageBytes("velmora-safe.deb"));
  Config("<item type=\"safe\">" +
         Installer("velmora-safe.deb", Md5Of("velmora-safe.deb"), "velmora-safe.deb") + "</item>");
  FixSys("safe", "4", true, page_, assistant_);
  ASSERT_TRUE(RunUntil([&] { return assistant_->scripts().size() == 3; }));
  EXPECT_EQ(assistant_->scripts(),
            (std::vector<std::string>{"fix_single_callback('safe','4')",
                                      "fix_single_callback('safe','4')",
                                      "install_failed('velmora-safe.deb')"}));
  EXPECT_TRUE(assistant_->all_on_main());
  EXPECT_EQ(log.count("the install of velmora-safe.deb failed"), 1);

  root_.Write("res/uninstall_safe.pkg", "shipped");
  ChangeSoftware("safe", "0", assistant_);
  EXPECT_EQ(assistant_->scripts().back(), "install_failed('uninstall_safe.pkg')");

  std::ofstream(tool_ + ".status", std::ios::trunc) << 0;
  const size_t before = assistant_->scripts().size();
  ChangeSoftware("safe", "0", assistant_);
  EXPECT_EQ(assistant_->scripts().size(), before + 2);
  EXPECT_EQ(assistant_->scripts().back(), "Software_Page()");
  EXPECT_EQ(log.count("the install of uninstall_safe.pkg failed"), 1);
}

TEST_F(InstallTest, FailedDownloadsAndMissingConfigurationDoNothing) {
  admin_test::LogWatch log;
  Config("<item type=\"2\">" + Installer("missing.deb", Md5Of("missing.deb"), "missing.deb") +
         "<installer local=\"http://127.0.0.1:1/x.deb\" md5=\"x\">x.deb</installer></item>");
  ChangeSoftware("2", "1", assistant_);
  FixSys("2", "0", false, page_, assistant_);
  ASSERT_TRUE(RunUntil([&] {
    for (const auto& l : log.lines())
      if (l.rfind("nserror ", 0) == 0)
        return true;
    return false;
  }));
  RunUntil([] { return false; }, 1);
  EXPECT_TRUE(RecordedRuns(tool_).empty());
  EXPECT_TRUE(assistant_->scripts().empty());

  std::filesystem::remove(root_.File("res/getXML4.txt"));
  FixSys("2", "0", false, page_, assistant_);
  ChangeSoftware("2", "1", assistant_);
  EXPECT_TRUE(page_->scripts().size() <= 1);  // the 404 page was saved and failed its digest
}

}  // namespace
