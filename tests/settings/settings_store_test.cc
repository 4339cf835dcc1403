/*
 * Checks the settings store against a real SQLite file built from the shipped SQL for each test.
 * The fixture points VELMORA_RESOURCES at a new temporary folder before any store call, and Exec
 * changes the same file through its own connection, so the tests can prepare rows and imitate
 * other programs. Values written by ModifyType or Exec are then read back through the integer,
 * text, struct and JSON readers, which differ on duplicates, length and missing rows.
 */
#include <json/json.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assistant/settings_snapshot.h"
#include "assistant/settings_store.h"
#include "gtest/gtest.h"

namespace {

namespace fs = std::filesystem;

// The size of this list is also the expected row count, 12, so a row added to the shipped SQL must
// be added here too.
const std::vector<std::string> kShippedNames = {
    "update",         "cycle",     "autostart",  "close",    "scaleindex", "update_time",
    "lastUpdateTime", "laststart", "startcheck", "onestart", "usertype",   "keytype"};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors << "\n" << text;
  return value;
}

// A Resources folder of its own for every test, holding the shipped database.
class SettingsStoreTest : public ::testing::Test {
 protected:
  // The folder must exist before Exec runs, because sqlite3_open creates a missing database file
  // but not a missing folder.
  void SetUp() override {
    char tmpl[] = "/tmp/velmora-settings-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("VELMORA_RESOURCES", dir_.c_str(), 1);
    db_path_ = dir_ + "/Rovel.db";
    Exec(ReadFile(VELMORA_ROVEL_SQL));
  }
  void TearDown() override {
    unsetenv("VELMORA_RESOURCES");
    fs::remove_all(dir_);
  }

  // Runs SQL on the file directly, beside the store.
  void Exec(const std::string& sql) {
    // The connection is opened and closed within the call, so it holds no lock while the store
    // works on the file. sqlite3_exec accepts several statements separated by semicolons, which
    // the shipped SQL and some tests use.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_path_.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  int RowCount() {
    std::map<std::string, std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_open(db_path_.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM flag1", -1, &stmt, nullptr);
    int n = -1;
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW)
      n = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return n;
  }

  std::string dir_;
  std::string db_path_;
};

TEST_F(SettingsStoreTest, ShippedDatabaseHoldsEveryRowAndSnapshotShowsThem) {
  const Json::Value snapshot = ParseJson(getdbcef());
  ASSERT_TRUE(snapshot.isObject());
  EXPECT_EQ(snapshot.size(), kShippedNames.size());
  for (const std::string& name : kShippedNames) {
    ASSERT_TRUE(snapshot.isMember(name)) << name;
    EXPECT_TRUE(snapshot[name].isString()) << name;
  }
  EXPECT_EQ(snapshot["scaleindex"].asString(), "100");
  // Pretty-printed: one member per line.
  const std::string text = getdbcef();
  EXPECT_GE(std::count(text.begin(), text.end(), '\n'), static_cast<long>(kShippedNames.size()));

  AppSet set;
  EXPECT_EQ(GetAllSet(set), 0);
  EXPECT_EQ(set.scaleindex, 100);
  EXPECT_EQ(set.close, 1);
}

// Each value goes in through ModifyType and must come back byte for byte. That fails if text is
// spliced into the SQL, where the quote in "it's" would end the literal early. The 180-byte text
// stays under the 199 bytes that GetSetting keeps.
TEST_F(SettingsStoreTest, PageTextsAreStoredAndReadBackExactly) {
  const std::string long_text(180, 'x');
  const std::vector<std::string> values = {
      "it's",
      "\"quoted\"",
      "a; b; c",
      "'; DROP TABLE flag1; --",
      "1 OR 1=1",
      "x' WHERE name='close",
      "?1 ?2 :name @v $v",
      "\xe5\xae\x89\xe5\x85\xa8 \xe5\x8a\xa9\xe6\x89\x8b",
      "  padded  ",
      "007",
      "line1\nline2\ttab\\",
      long_text,
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(ModifyType("startcheck", value));
    std::string out = "unchanged";
    GetSetting("startcheck", out);
    EXPECT_EQ(out, value);
    EXPECT_EQ(ParseJson(getdbcef())["startcheck"].asString(), value);
    // No other row was touched and the table is whole.
    EXPECT_EQ(RowCount(), static_cast<int>(kShippedNames.size()));
    EXPECT_EQ(gettype("close"), 1);
  }
  // A name that looks like SQL matches nothing rather than everything.
  ASSERT_TRUE(ModifyType("x' OR '1'='1", "9"));
  EXPECT_EQ(gettype("close"), 1);
  EXPECT_EQ(gettype("scaleindex"), 100);
}

TEST_F(SettingsStoreTest, SnapshotStaysValidJsonForBytesThatAreNotUtf8) {
  // The literal is split so that the b is not read as a further hex digit of \xfe.
  ASSERT_TRUE(ModifyType("onestart",
                         "a\xff\xfe"
                         "b"));
  std::string out;
  GetSetting("onestart", out);
  EXPECT_EQ(out,
            "a\xff\xfe"
            "b");
  const std::string text = getdbcef();
  // The two bad bytes become two U+FFFD characters, yet the text itself must stay pure ASCII, so
  // the replacements have to appear as JSON escapes.
  for (unsigned char c : text)
    EXPECT_LT(c, 0x80);
  EXPECT_EQ(ParseJson(text)["onestart"].asString(),
            "a\xef\xbf\xbd\xef\xbf\xbd"
            "b");
}

// ModifyType reports that the statement ran, not that a row matched, so callers can't take true as
// proof that a setting exists.
TEST_F(SettingsStoreTest, UpdateOfMissingRowSucceedsAndInsertsNothing) {
  EXPECT_TRUE(ModifyType("nosuchrow", "1"));
  EXPECT_EQ(RowCount(), static_cast<int>(kShippedNames.size()));
  EXPECT_FALSE(ParseJson(getdbcef()).isMember("nosuchrow"));
  // Names compare byte for byte.
  EXPECT_TRUE(ModifyType("Close", "0"));
  EXPECT_EQ(gettype("close"), 1);
}

// Leading spaces and one sign are accepted, reading stops at the first character that is not a
// digit, and numbers beyond int are clamped: "3.9" gives 3, "- 4" gives 0 and "99999999999" gives
// INT_MAX. getUpdateStrategy must agree with gettype on the cycle row.
TEST_F(SettingsStoreTest, IntegerReadsTakeTheLeadingDecimalNumber) {
  struct Case {
    const char* stored;
    int expected;
  } cases[] = {
      {"0", 0},
      {"1", 1},
      {"100", 100},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"  42", 42},
      {"-5", -5},
      {"+7x", 7},
      {"3.9", 3},
      {"1e3", 1},
      {"- 4", 0},
      {"2147483647", INT_MAX},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(ModifyType("cycle", c.stored));
    EXPECT_EQ(gettype("cycle"), c.expected);
    EXPECT_EQ(getUpdateStrategy(), c.expected);
    // The snapshot shows the whole text.
    EXPECT_EQ(ParseJson(getdbcef())["cycle"].asString(), c.stored);
  }
}

// The writes through Exec bypass the store, so a value cached by the first isAutoUpdate call would
// still read 1 after the row became 0.
TEST_F(SettingsStoreTest, ReadersSeeEveryWriteWithoutCaching) {
  ASSERT_TRUE(ModifyType("update", "1"));
  EXPECT_EQ(isAutoUpdate(), 1);
  Exec("UPDATE flag1 SET type = '0' WHERE name = 'update'");
  EXPECT_EQ(isAutoUpdate(), 0);
  Exec("UPDATE flag1 SET type = '1734400000' WHERE name = 'update_time'");
  EXPECT_EQ(getLastUpdateTime(), "1734400000");
}

TEST_F(SettingsStoreTest, MissingRowsGiveDefaults) {
  Exec("DELETE FROM flag1 WHERE name IN ('cycle', 'update_time', 'update', 'laststart')");
  EXPECT_EQ(getUpdateStrategy(), 0);
  EXPECT_EQ(isAutoUpdate(), 0);
  EXPECT_EQ(getLastUpdateTime(), "");
  EXPECT_EQ(gettype("cycle"), 0);
  // GetSetting doesn't clear its output when the row is missing, so a caller can put its own
  // default there first.
  std::string out = "kept";
  GetSetting("laststart", out);
  EXPECT_EQ(out, "kept");
}

TEST_F(SettingsStoreTest, DuplicateNamesFirstForIntegersLastForTextAndSnapshot) {
  // The new rows hold 7 and 222, and the conditions in the two updates leave those alone, so the
  // older rows end up with 3 and 111. Integer reads and getLastUpdateTime take the first row,
  // while GetSetting and the snapshot end on the last.
  Exec("INSERT INTO flag1 (name, type) VALUES ('cycle', '7'), ('update_time', '222')");
  Exec("UPDATE flag1 SET type = '3' WHERE name = 'cycle' AND type <> '7'");
  Exec("UPDATE flag1 SET type = '111' WHERE name = 'update_time' AND type <> '222'");
  EXPECT_EQ(gettype("cycle"), 3);
  EXPECT_EQ(getUpdateStrategy(), 3);
  EXPECT_EQ(getLastUpdateTime(), "111");
  std::string out;
  GetSetting("cycle", out);
  EXPECT_EQ(out, "7");
  EXPECT_EQ(ParseJson(getdbcef())["cycle"].asString(), "7");
  // An update changes both rows.
  ASSERT_TRUE(ModifyType("cycle", "5"));
  EXPECT_EQ(gettype("cycle"), 5);
  GetSetting("cycle", out);
  EXPECT_EQ(out, "5");
}

TEST_F(SettingsStoreTest, GetSettingKeepsFirst199BytesOthersReadWhole) {
  // The lengths sit on both sides of the limit: 199 bytes come back whole and 200 lose one. Even
  // the shortest value is a number far beyond int, hence INT_MAX from gettype.
  for (size_t length : {198u, 199u, 200u, 1000u}) {
    SCOPED_TRACE(length);
    std::string value(length, '7');
    value[0] = '1';
    ASSERT_TRUE(ModifyType("laststart", value));
    std::string out;
    GetSetting("laststart", out);
    EXPECT_EQ(out, value.substr(0, 199));
    EXPECT_EQ(ParseJson(getdbcef())["laststart"].asString(), value);
    EXPECT_EQ(gettype("laststart"), INT_MAX);
  }
  ASSERT_TRUE(ModifyType("update_time", std::string(500, '9')));
  EXPECT_EQ(getLastUpdateTime(), std::string(500, '9'));
}

TEST_F(SettingsStoreTest, EmptyAndNullValuesLeaveGetSettingOutputAlone) {
  // One row holds SQL NULL and the other an empty string; the readers must treat them alike.
  Exec("UPDATE flag1 SET type = NULL WHERE name = 'usertype'");
  ASSERT_TRUE(ModifyType("keytype", ""));
  for (const char* name : {"usertype", "keytype"}) {
    std::string out = "before";
    GetSetting(name, out);
    EXPECT_EQ(out, "before") << name;
    EXPECT_EQ(gettype(name), 0) << name;
    EXPECT_EQ(ParseJson(getdbcef())[name].asString(), "") << name;
  }
}

TEST_F(SettingsStoreTest, EveryReadOfTheFiveSettingsSeesTheFileAsItIsNow) {
  AppSet set;
  GetAllSet(set);
  EXPECT_EQ(set.close, 1);
  // Another connection (as another program would) changes rows between two reads; a row
  // named twice gives its first value, as gettype does, and a missing row reads as 0.
  Exec(
      "UPDATE flag1 SET type = '7' WHERE name = 'cycle';"
      "INSERT INTO flag1 (name, type) VALUES ('close', '9');"
      "DELETE FROM flag1 WHERE name = 'autostart';");
  GetAllSet(set);
  EXPECT_EQ(set.cycle, 7);
  EXPECT_EQ(set.close, gettype("close"));
  EXPECT_EQ(set.close, 1);
  EXPECT_EQ(set.autostart, 0);
  EXPECT_EQ(set.scaleindex, 100);
}

TEST_F(SettingsStoreTest, EmptyTableGivesEmptyObjectAndZeros) {
  Exec("DELETE FROM flag1");
  const Json::Value snapshot = ParseJson(getdbcef());
  EXPECT_TRUE(snapshot.isObject());
  EXPECT_EQ(snapshot.size(), 0u);
  // Non-zero starting values show that GetAllSet writes the zeros itself and doesn't just skip
  // missing rows.
  AppSet set{1, 2, 3, 4, 5};
  EXPECT_EQ(GetAllSet(set), 0);
  EXPECT_EQ(set.update, 0);
  EXPECT_EQ(set.cycle, 0);
  EXPECT_EQ(set.autostart, 0);
  EXPECT_EQ(set.close, 0);
  EXPECT_EQ(set.scaleindex, 0);
}

TEST_F(SettingsStoreTest, MissingOrBrokenDatabaseGivesEveryDefault) {
  // Shared by the three cases below. Outputs passed in must keep what they held when the database
  // can't be used, so out stays "kept" and rows still has its one entry.
  const auto check_defaults = [&] {
    EXPECT_FALSE(ModifyType("close", "0"));
    EXPECT_EQ(gettype("close"), 0);
    EXPECT_EQ(getUpdateStrategy(), 0);
    EXPECT_EQ(isAutoUpdate(), 0);
    EXPECT_EQ(getLastUpdateTime(), "");
    std::string out = "kept";
    GetSetting("close", out);
    EXPECT_EQ(out, "kept");
    std::map<std::string, std::string> rows = {{"pre", "existing"}};
    EXPECT_FALSE(SelectUser(rows));
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(ParseJson(getdbcef()).size(), 0u);
  };
  {
    SCOPED_TRACE("missing file");
    fs::remove(db_path_);
    check_defaults();
  }
  {
    SCOPED_TRACE("not a database");
    // A run of Z lacks the SQLite file header, so the store can't use the file, and the bytes must
    // survive the attempted write.
    std::ofstream(db_path_, std::ios::trunc) << std::string(4096, 'Z');
    check_defaults();
    // The damaged file is left as it was.
    EXPECT_EQ(ReadFile(db_path_), std::string(4096, 'Z'));
  }
  {
    SCOPED_TRACE("folder missing");
    // This case comes last because the ones before it need the folder; remove_all in TearDown
    // accepts a path that is already gone.
    fs::remove_all(dir_);
    check_defaults();
  }
}

TEST_F(SettingsStoreTest, ReadOnlyFileReadsButRefusesWrites) {
  if (geteuid() == 0)
    GTEST_SKIP() << "file modes do not bind the superuser";
  chmod(db_path_.c_str(), 0444);
  EXPECT_EQ(gettype("scaleindex"), 100);
  EXPECT_FALSE(ModifyType("scaleindex", "150"));
  EXPECT_EQ(gettype("scaleindex"), 100);
  chmod(db_path_.c_str(), 0644);
}

TEST_F(SettingsStoreTest, OfferedRowOperations) {
  ASSERT_TRUE(addvalue("extra", "it's; fine"));
  std::string out;
  GetSetting("extra", out);
  EXPECT_EQ(out, "it's; fine");
  ASSERT_TRUE(DeleteUser(1));  // the first shipped row
  // One row was added and one deleted, so the count is back at 12.
  EXPECT_EQ(RowCount(), static_cast<int>(kShippedNames.size()));
  EXPECT_EQ(GetDataBaseDir(), dir_ + "/vorncert.db");
  // Comparing addresses checks that the function hands out a reference to one lasting string, not
  // a new one per call.
  EXPECT_EQ(&GetDataBaseDir(), &GetDataBaseDir());
}

}  // namespace
