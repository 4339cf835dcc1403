// The main window's decisions that need no window: whether a close asks first (from the
// "close" rows of the settings database), integer settings, the zoom level of an index,
// and which size changes are resizes, which move the download indicator.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/root_window_controller.h"
#include "shell/root_window_rules.h"
#include "shell/simple_handler.h"
#include "tests/shell/platform_stubs.h"

namespace {

namespace fs = std::filesystem;

// A Resources folder of the test's own; its settings table holds exactly the rows a case
// gives (a null value is a row whose value is NULL).
class MainWindowRulesTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velmora-rules-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("VELMORA_RESOURCES", dir_.c_str(), 1);
    closeBouuon = "1";
  }
  void TearDown() override {
    unsetenv("VELMORA_RESOURCES");
    fs::remove_all(dir_);
    closeBouuon = "1";
  }

  using Row = std::pair<std::string, std::optional<std::string>>;

  void WriteRows(const std::vector<Row>& rows) {
    fs::remove(dir_ + "/Rovel.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ + "/Rovel.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE flag1 (id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                           "type TEXT)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    for (const Row& row : rows) {
      sqlite3_stmt* stmt = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO flag1 (name, type) VALUES (?1, ?2)", -1, &stmt,
                                   nullptr),
                SQLITE_OK);
      sqlite3_bind_text(stmt, 1, row.first.c_str(), -1, SQLITE_TRANSIENT);
      if (row.second)
        sqlite3_bind_text(stmt, 2, row.second->data(), row.second->size(), SQLITE_TRANSIENT);
      else
        sqlite3_bind_null(stmt, 2);
      EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
  }

  // A database that cannot be opened: a folder where the file should be.
  void MakeUnreadable() {
    fs::remove(dir_ + "/Rovel.db");
    fs::create_directory(dir_ + "/Rovel.db");
  }

  std::string dir_;
};

TEST_F(MainWindowRulesTest, CloseAsksOnlyForTheExactTextOne) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    bool asks;
  };
  const Case cases[] = {
      {"one", {{"close", "1"}}, true},
      {"zero", {{"close", "0"}}, false},
      {"two", {{"close", "2"}}, false},
      {"empty", {{"close", ""}}, false},
      {"space then one", {{"close", " 1"}}, false},
      {"one then space", {{"close", "1 "}}, false},
      {"null value", {{"close", std::nullopt}}, false},
      {"last row wins (ask)", {{"close", "0"}, {"close", "1"}}, true},
      {"last row wins (hide)", {{"close", "1"}, {"close", "0"}}, false},
      {"name compared exactly", {{"Close", "0"}, {"close ", "0"}}, true},
  };
  for (const Case& c : cases) {
    closeBouuon = "1";
    WriteRows(c.rows);
    EXPECT_EQ(checkclosestatus(), c.asks) << c.what;
  }
}

TEST_F(MainWindowRulesTest, CloseGoesByTheLastValueReadWhenTheDatabaseFails) {
  // Nothing read yet: ask.
  MakeUnreadable();
  EXPECT_TRUE(checkclosestatus());
  // A hide that was read stays in force when the row goes missing or the file breaks.
  WriteRows({{"close", "0"}});
  EXPECT_FALSE(checkclosestatus());
  WriteRows({{"scaleindex", "100"}});
  EXPECT_FALSE(checkclosestatus());
  fs::remove(dir_ + "/Rovel.db");
  MakeUnreadable();
  EXPECT_FALSE(checkclosestatus());
  EXPECT_EQ(closeBouuon, "0");
  // And a later good read takes over again.
  fs::remove(dir_ + "/Rovel.db");
  WriteRows({{"close", "1"}});
  EXPECT_TRUE(checkclosestatus());
}

TEST_F(MainWindowRulesTest, IntegerSettingIsTheLeadingNumberOfTheFirstRow) {
  platform_stubs::Reset();
  RootWindowController rwc;
  struct Case {
    std::vector<Row> rows;
    int value;
  };
  const Case cases[] = {
      {{{"scaleindex", "150"}}, 150},
      {{{"scaleindex", "12abc"}}, 12},
      {{{"scaleindex", "abc"}}, 0},
      {{{"scaleindex", "  -7"}}, -7},
      {{{"scaleindex", "+80"}}, 80},
      {{{"scaleindex", ""}}, 0},
      {{{"scaleindex", std::nullopt}}, 0},
      {{{"scaleindex", "99999999999"}}, 2147483647},
      {{{"scaleindex", "120"}, {"scaleindex", "90"}}, 120},
      {{{"close", "1"}}, 0},
      {{}, 0},
  };
  for (const Case& c : cases) {
    WriteRows(c.rows);
    EXPECT_EQ(rwc.GetDBType("scaleindex"), c.value)
        << (c.rows.empty() ? "no rows" : c.rows.front().second.value_or("NULL"));
  }
  // The name is a value, never part of the statement.
  WriteRows({{"x' OR '1'='1", "5"}, {"scaleindex", "9"}});
  EXPECT_EQ(rwc.GetDBType("x' OR '1'='1"), 5);
  EXPECT_EQ(rwc.GetDBType("' OR 1=1 --"), 0);
  MakeUnreadable();
  EXPECT_EQ(rwc.GetDBType("scaleindex"), 0);
  g_rwc = nullptr;
}

TEST(ZoomLevelTest, IndexBecomesALevelExceptOutOfRangeAndOnOwnPages) {
  struct Case {
    int index;
    const char* url;
    std::optional<double> level;
  };
  const Case cases[] = {
      {49, "https://bank.example/#/login", std::nullopt},
      {201, "https://bank.example/#/login", std::nullopt},
      {50, "https://bank.example/#/login", -2.0},
      {100, "https://bank.example/#/login", 0.0},
      {125, "https://bank.example/#/login", 1.0},
      {110, "https://bank.example/#/login", 0.4},
      {200, "https://bank.example/#/login", 4.0},
      {150, "browser://local/index.html", std::nullopt},
      {150, "https://bank.example/video2/play.html", std::nullopt},
      {150, "https://bank.example/a?next=/video2/", std::nullopt},
      {150, "https://bank.example/video2", 2.0},
      {150, "http://cache/browser://local/", 2.0},
      {150, "", 2.0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZoomLevelForIndex(c.index, c.url), c.level) << c.index << " " << c.url;
}

// Sizes the window system reports, in order, and whether the indicator sits at 140 (after
// a resize) from the title bar's right end once they have been reported.
TEST(WindowResizesTest, OnlyChangesAfterTheWindowFirstCameOnScreenAreResizes) {
  struct Report {
    enum { kConfigure, kShown } what;
    int width;
    int height;
    bool resize;  // the report is a resize
  };
  struct Case {
    const char* name;
    std::vector<Report> reports;
    bool resized;
  };
  const Case cases[] = {
      {"shown at the size asked for", {{Report::kShown, 1240, 960, false}}, false},
      {"fitted by a window manager before it came on screen",
       {{Report::kConfigure, 1250, 999, false},
        {Report::kConfigure, 1240, 960, false},
        {Report::kShown, 1240, 960, false}},
       false},
      {"moved only, and told its size again",
       {{Report::kShown, 1240, 960, false},
        {Report::kConfigure, 1240, 960, false},
        {Report::kConfigure, 1240, 960, false}},
       false},
      {"height only",
       {{Report::kShown, 1240, 960, false}, {Report::kConfigure, 1240, 700, true}},
       true},
      {"width only",
       {{Report::kShown, 1240, 960, false}, {Report::kConfigure, 1000, 960, true}},
       true},
      {"resized, hidden and shown again",
       {{Report::kShown, 1240, 960, false},
        {Report::kConfigure, 1000, 700, true},
        {Report::kShown, 1000, 700, false},
        {Report::kConfigure, 1000, 700, false},
        {Report::kConfigure, 1000, 960, true}},
       true},
      {"back to the size at load",
       {{Report::kShown, 800, 600, false},
        {Report::kConfigure, 900, 600, true},
        {Report::kConfigure, 800, 600, true}},
       true},
  };
  for (const Case& c : cases) {
    WindowResizes resizes;
    for (const Report& report : c.reports) {
      if (report.what == Report::kShown) {
        resizes.Shown(report.width, report.height);
      } else {
        EXPECT_EQ(resizes.Configured(report.width, report.height), report.resize)
            << c.name << ": " << report.width << " x " << report.height;
      }
    }
    EXPECT_EQ(resizes.resized(), c.resized) << c.name;
    const TitlebarPlaces places = TitlebarItemPlaces(1230, resizes.resized());
    EXPECT_EQ(places.indicator, c.resized ? 1090 : 1130) << c.name;
    EXPECT_EQ(places.setting, 1210) << c.name;
    EXPECT_EQ(places.refresh, 1150) << c.name;
  }
}

}  // namespace
