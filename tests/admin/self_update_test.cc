// Self-update with scripted answers to its questions, the demo bank's update package and
// a temporary XDG download folder.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "assistant/file_util.h"
#include "assistant/self_update.h"
#include "assistant/settings_store.h"
#include "tests/admin/admin_fixture.h"
#include "tests/config/temp_dir.h"
#include "tests/config/test_cipher.h"
#include "tools/demobank/package_bytes.h"

namespace {

using admin_test::RunUntil;

// Plays the user for the update questions: each call records the alert in shown, then takes the
// next entry of answers as the index of the pressed button, with -1 standing for a closed alert.
// Both members are public so that a test can load the answers first and inspect the alerts
// afterwards.
class ScriptedAlerts : public ModalAlerts {
 public:
  int RunModal(const AlertSpec& alert) override {
    shown.push_back(alert);
    // Popping an empty deque would be undefined, so an unplanned question counts as closed; it is
    // already in shown, where the size checks catch it.
    if (answers.empty())
      return -1;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<int> answers;
  std::vector<AlertSpec> shown;
};

// Gives each test its own folder, settings, demo bank and scripted alerts, and turns the hooks
// into text entries in events_. Because they all append to one vector, comparing it checks the
// order of the steps as well as their presence.
class SelfUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_.File("res"));
    setenv("VELMORA_RESOURCES", (root_.File("res") + "/").c_str(), 1);
    std::ifstream sql_file(VELMORA_ROVEL_SQL);
    const std::string sql((std::istreambuf_iterator<char>(sql_file)), {});
    sqlite3* db = nullptr;
    sqlite3_open(root_.File("res/Rovel.db").c_str(), &db);
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);

    // The MD5 of these bytes is what makes a release count as already installed in
    // CheckNowWalksEveryRelease.
    installed_ = root_.Write("installed/Velmora", "the installed client");
    settings_ = root_.Write("velmora.conf", "installed_executable = " + installed_ +
                                                "\ngateway_id = 2718\nconfig_private_key = " +
                                                testing_cipher::ConfigKeyPath() + "\n");
    setenv("VELMORA_SETTINGS", settings_.c_str(), 1);
    // The bank is started from the settings file, so that must be written first; the server base
    // below in turn needs the bank's address.
    bank_ = std::make_unique<admin_test::DemoBank>(settings_, root_.File("url"));
    // A fatal failure here skips the test body, but TearDown still runs.
    ASSERT_FALSE(bank_->base().empty());
    setenv("VELMORA_SERVER_BASE", (bank_->base() + "Assistant_Manage_Interface_Tarnis/").c_str(),
           1);

    setenv("XDG_CONFIG_HOME", root_.File("config").c_str(), 1);
    std::filesystem::create_directories(root_.File("config"));
    // Only names the download folder, without creating it, so a test can tell from its absence
    // that nothing was prepared for saving. The space in the name exercises the quoted form.
    root_.Write("config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + root_.File("Saved here") + "\"\n");

    alerts_ = std::make_shared<ScriptedAlerts>();
    SelfUpdateHooks hooks;
    hooks.alerts = alerts_;
    hooks.close_assistant = [this] { events_.push_back("close"); };
    hooks.startdownloadgif = [this] { events_.push_back("start"); };
    hooks.stopdownloadgif = [this] { events_.push_back("stop"); };
    hooks.execute_js = [this](const std::string& js) { events_.push_back(js); };
    hooks.open_file = [this](const std::string& path) { events_.push_back("open " + path); };
    SetSelfUpdateHooks(hooks);
  }
  void TearDown() override {
    // The hooks capture this fixture by pointer, so they are replaced before it is destroyed; a
    // late callback would otherwise write to a dead events_.
    SetSelfUpdateHooks({});
    bank_.reset();
    for (const char* name :
         {"VELMORA_RESOURCES", "VELMORA_SETTINGS", "VELMORA_SERVER_BASE", "XDG_CONFIG_HOME"})
      unsetenv(name);
  }
  // Puts the release list straight into the file that the automatic check downloads, so a test can
  // choose the releases without the bank's own configuration.
  void Releases(const std::string& detects) {
    root_.Write("res/getXML4.txt", "<config><appinfo>" + detects + "</appinfo></config>");
  }
  // One release entry. Type "0" is an optional update, asked with two buttons; type "1" is asked
  // with the single button "是".
  std::string Detect(const std::string& md5, const std::string& type) {
    return "<detect remote=\"" + bank_->packages() + "velmora-update.deb\" md5=\"" + md5 +
           "\" type=\"" + type + "\"/>";
  }
  static long long Now() { return static_cast<long long>(std::time(nullptr)); }

  TempDir root_;
  std::string installed_, settings_;
  std::unique_ptr<admin_test::DemoBank> bank_;
  std::shared_ptr<ScriptedAlerts> alerts_;
  std::vector<std::string> events_;
};

TEST_F(SelfUpdateTest, UpdateCycleTable) {
  struct Case {
    const char* cycle;
    std::string update_time;
    bool out;
  };
  // More than the cycle's number of whole days must have passed: 8 days and 5 seconds gives 8 > 7,
  // while 7 days and 5 seconds gives 7 > 7, which is false. Cycle 1 is a case of its own, since it
  // is due even with 0 days gone. The smallest stored time lies about 1.07e14 days back, beyond
  // even a cycle of 2147483647.
  const Case cases[] = {
      {"1", std::to_string(Now()), true},  // every check
      {"7", std::to_string(Now() - 6 * 86400), false},
      {"7", std::to_string(Now() - 8 * 86400 - 5), true},
      {"7", std::to_string(Now() - 7 * 86400 - 5), false},  // seven days is not past seven
      {"7", "", true},                                      // empty counts as 0
      {"0", std::to_string(Now()), false},
      // The extremes of a stored time: the difference must not overflow.
      {"7", "-9223372036854775808", true},
      {"7", "9223372036854775807", false},
      {"2147483647", "-9223372036854775808", true},
      {"-2147483648", "9223372036854775807", false},
      {"7", "-99999999999999999999", true},  // beyond the range: read as the smallest
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cycle) + " / " + c.update_time);
    ModifyType("cycle", c.cycle);
    ModifyType("update_time", c.update_time);
    EXPECT_EQ(isOutUpdateCycle(), c.out);
  }
}

TEST_F(SelfUpdateTest, OptionalUpdateDeclinedStillRestartsTheInterval) {
  ModifyType("update_time", "0");
  // Index 1 is the second button.
  alerts_->answers = {1};  // "否"
  UpdateSelf(bank_->packages() + "velmora-update.deb", false);
  ASSERT_EQ(alerts_->shown.size(), 1u);
  EXPECT_EQ(alerts_->shown[0].message, "信息");
  EXPECT_EQ(alerts_->shown[0].informative, "检测到新版本，是否升级？");
  EXPECT_EQ(alerts_->shown[0].buttons, (std::vector<std::string>{"是", "否"}));
  // Five seconds of slack cover the time between the stamp and this reading.
  EXPECT_LE(std::abs(std::stoll(getLastUpdateTime()) - Now()), 5);
  EXPECT_TRUE(events_.empty());
  EXPECT_FALSE(std::filesystem::exists(root_.File("Saved here")));
}

TEST_F(SelfUpdateTest, ConfirmedUpdateIsSavedAndOpened) {
  alerts_->answers = {0};
  // The offered name climbs two folders, yet the file is expected directly in the download folder
  // under its last component.
  UpdateSelf(bank_->packages() + "velmora-update.deb?as=../../velmora-update.deb", true);
  EXPECT_EQ(alerts_->shown.at(0).buttons, std::vector<std::string>{"是"});
  // The download goes on after UpdateSelf returns, so the events must be waited for; the sixth is
  // the opening of the saved file.
  ASSERT_TRUE(RunUntil([&] { return events_.size() == 6; }));
  const std::string path = root_.File("Saved here") + "/velmora-update.deb";
  EXPECT_EQ(events_, (std::vector<std::string>{"close", "start", "showupdatetips();", "stop",
                                               "layer.closeAll();", "open " + path}));
  EXPECT_EQ(root_.Read("Saved here/velmora-update.deb"),
            demobank::PackageBytes("velmora-update.deb"));
}

TEST_F(SelfUpdateTest, FailedDownloadTellsTheBankPage) {
  // The assistant server is unreachable: the package address on it fails to connect.
  setenv("VELMORA_SERVER_BASE", "http://127.0.0.1:1/Assistant_Manage_Interface_Tarnis/", 1);
  alerts_->answers = {0};
  // The address matches the server base set above. A package from a different server would be
  // dropped with no events at all, and the failure path would not be reached.
  UpdateSelf("http://127.0.0.1:1/Assistant_Manage_Interface_Tarnis/packages/u.deb", true);
  ASSERT_TRUE(RunUntil([&] { return events_.size() == 5; }));
  EXPECT_EQ(events_, (std::vector<std::string>{"close", "start", "showupdatetips();", "stop",
                                               "updateerror();"}));
}

// A package that does not arrive whole, or cannot be saved under its name, is a failed
// update for the bank page, and nothing is opened; a hidden name loses its dots, and the
// longest name a folder takes is saved like any other.
TEST_F(SelfUpdateTest, PackagesThatCannotBeSavedAreUpdateErrors) {
  const std::string longest = std::string(251, 'n') + ".deb";  // 255 bytes
  struct Case {
    std::string query;
    std::string saved_as;  // "" for a failure
  };
  // The first two rows fail because the package arrives incomplete, the third because its name has
  // 252 + 4 = 256 bytes, one more than a file name may have.
  const Case cases[] = {
      {"cut=32768&size=3000000", ""},
      {"unended=1&size=300000", ""},
      {"as=" + std::string(252, 'x') + ".deb", ""},
      {"as=" + longest, longest},
      {"as=.velmora-update.deb", "velmora-update.deb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query.substr(0, 40));
    // Starting without the folder means the listing below can hold only this row's files.
    std::filesystem::remove_all(root_.File("Saved here"));
    events_.clear();
    alerts_->answers = {0};
    UpdateSelf(bank_->packages() + "velmora-update.deb?" + c.query, true);
    ASSERT_TRUE(RunUntil([&] { return events_.size() >= 5; })) << events_.size();
    // Both outcomes give at least five events, and only a success gives a sixth. The result is not
    // checked here because the comparison of events_ below reports a missing one.
    RunUntil([&] { return events_.size() >= 6; }, c.saved_as.empty() ? 0 : 10);
    std::vector<std::string> expected = {"close", "start", "showupdatetips();", "stop"};
    if (c.saved_as.empty()) {
      expected.push_back("updateerror();");
    } else {
      expected.push_back("layer.closeAll();");
      expected.push_back("open " + root_.File("Saved here") + "/" + c.saved_as);
    }
    EXPECT_EQ(events_, expected);
    std::vector<std::string> files;
    // Listing the folder also catches a partial file left by a failed download. The iterator
    // throws if the folder is missing, so it must exist after a failure too.
    for (const auto& e : std::filesystem::directory_iterator(root_.File("Saved here")))
      files.push_back(e.path().filename().string());
    EXPECT_EQ(files, c.saved_as.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{c.saved_as});
  }
}

TEST_F(SelfUpdateTest, PackageFromAnotherServerIsNotFetched) {
  alerts_->answers = {0};
  UpdateSelf("http://127.0.0.2:1/velmora-update.deb", true);
  // The condition never holds, so this waits out the whole limit and gives an unwanted download
  // time to show itself.
  RunUntil([] { return false; }, 1);
  EXPECT_TRUE(events_.empty());
}

TEST_F(SelfUpdateTest, CheckNowWalksEveryRelease) {
  const std::string mine = getFileMD5WithPath(installed_);
  Releases(Detect(mine, "0"));
  alerts_->answers = {0};
  CheckUpdateNow();
  ASSERT_EQ(alerts_->shown.size(), 1u);
  EXPECT_EQ(alerts_->shown[0].informative, "当前客户端为最新版本，无需升级");
  EXPECT_EQ(alerts_->shown[0].buttons, std::vector<std::string>{"是"});

  // Two differing releases: two questions in a row (both declined or closed).
  alerts_->shown.clear();
  Releases(Detect(std::string(32, 'a'), "0") + Detect(std::string(32, 'b'), "1"));
  // The first question is declined and the second closed; declining must not stop the walk before
  // the second release.
  alerts_->answers = {1, -1};
  CheckUpdateNow();
  ASSERT_EQ(alerts_->shown.size(), 2u);
  EXPECT_EQ(alerts_->shown[1].buttons, std::vector<std::string>{"是"});
  EXPECT_TRUE(events_.empty());

  // A closed up-to-date notice ends the walk.
  alerts_->shown.clear();
  // The current release comes first and a differing one second, so a walk that went on after the
  // closed notice would show a second alert.
  Releases(Detect(mine, "0") + Detect(std::string(32, 'c'), "0"));
  alerts_->answers = {-1};
  CheckUpdateNow();
  EXPECT_EQ(alerts_->shown.size(), 1u);

  // check_updata_self shows nothing.
  alerts_->shown.clear();
  // The list still holds a differing release, so the silence is not for want of something to
  // report.
  CheckUpdateSelf();
  EXPECT_TRUE(alerts_->shown.empty());
}

// The automatic check fetches the demo bank's configuration (whose release differs from
// the installed client) and asks only when updates are on or the interval has run out.
TEST_F(SelfUpdateTest, AutomaticCheckKeepsToItsGate) {
  struct Case {
    const char* update;
    const char* cycle;
    long long days_ago;
    bool asks;
  };
  const Case cases[] = {
      {"0", "1", 0, true},  // cycle 1: every start
      {"0", "7", 6, false},
      {"0", "7", 8, true},
      {"1", "7", 0, true},  // automatic updates on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.update) + "/" + c.cycle + "/" + std::to_string(c.days_ago));
    // With the old copy gone, the file's return shows that this row's fetch has happened.
    std::filesystem::remove(root_.File("res/getXML4.txt"));
    ModifyType("update", c.update);
    ModifyType("cycle", c.cycle);
    ModifyType("update_time", std::to_string(Now() - c.days_ago * 86400 - 5));
    // A marker value: the check at the end of the loop expects it to be replaced exactly when the
    // question was asked, even though the answer is a refusal.
    ModifyType("lastUpdateTime", "0");
    alerts_->shown.clear();
    alerts_->answers = {1};
    checkUpdate();
    ASSERT_TRUE(RunUntil([&] { return std::filesystem::exists(root_.File("res/getXML4.txt")); }));
    // Rows that expect no question still wait a little, so that a wrong one has time to appear.
    RunUntil([&] { return !alerts_->shown.empty(); }, c.asks ? 10 : 1);
    EXPECT_EQ(alerts_->shown.size(), c.asks ? 1u : 0u);
    std::string last;
    GetSetting("lastUpdateTime", last);
    EXPECT_EQ(last != "0", c.asks) << last;
  }
}

}  // namespace
