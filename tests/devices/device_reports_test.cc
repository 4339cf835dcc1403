// The device reports: exact texts for fixed facts, validity for a real JSON parser, the
// activity flag and the row "laststart".
#include <json/json.h>
#include <sqlite3.h>

#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "assistant/device_reports.h"
#include "assistant/settings_store.h"
#include "devices_fixture.h"

namespace {

// Checks the device reports in two layers. WriteReportJson, WriteDeviceReports and VitalityFlag
// get fixed input, so their output can be compared byte for byte. BuildDeviceReportsAt runs on a
// temporary Rovel.db: a build compares the given time with the stored laststart, puts the outcome
// in vitality and, if the row exists, stores the new time for the next build. Parse reads texts
// back with JsonCpp, accepting an object or array as root; a text it rejects is recorded as a
// failure and the test goes on.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  builder["strictRoot"] = true;
  std::string errors;
  std::istringstream in(text);
  EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors << "\n" << text;
  return value;
}

DeviceFacts Facts() {
  DeviceFacts facts;
  facts.uuid = "4a1c0b6b1c7f7e9f2f1b2d3c4e5f60718293a4b5";
  facts.ip_list = "10.0.0.1,192.168.1.20";
  facts.mac_list = "02-00-00-00-00-01;";
  facts.os_version = "12.0.0";
  facts.engine_version = "2.50.6";
  // A quote, a backslash at the very end and a multi-byte character together: an unescaped final
  // backslash would swallow the closing quote of the JSON string.
  facts.computer_name = "王's \"PC\"\\";
  facts.disk_serials = "WD-123S4EW";
  facts.platform_serial = "";
  return facts;
}

TEST(DeviceReportTexts, ExactTexts) {
  const DeviceReports reports = WriteDeviceReports(Facts(), "203.0.113.9\"\\", 1700000000, "0");
  EXPECT_EQ(reports.maccollect,
            R"({"action":"1","externalip":"203.0.113.9\"\\","identify":"1700000000",)"
            R"("ip":"10.0.0.1,192.168.1.20","mac":"02-00-00-00-00-01;","ov":"12.0.0",)"
            R"("ovdetails":"MacOS","sv":"2.50.6",)"
            R"("uuid":"4a1c0b6b1c7f7e9f2f1b2d3c4e5f60718293a4b5","vitality":"0"})");
  EXPECT_EQ(reports.deviceinfo,
            R"({"device_id":"4a1c0b6b1c7f7e9f2f1b2d3c4e5f60718293a4b5",)"
            R"("device_ip":"10.0.0.1,192.168.1.20","device_ipv6":"10.0.0.1,192.168.1.20",)"
            R"("device_name":"王's \"PC\"\\","device_type":"MacOS","disk":"WD-123S4EW",)"
            R"("mac":"02-00-00-00-00-01;","os":"12.0.0","sn":""})");
  EXPECT_EQ(reports.behaviorlog2,
            R"({"device":"10.0.0.1,192.168.1.20","event_data":"","event_name":"start_app",)"
            R"("uuid":"4a1c0b6b1c7f7e9f2f1b2d3c4e5f60718293a4b5"})");
}

TEST(DeviceReportTexts, EscapesAndValidity) {
  struct Case {
    std::string value;
    std::string written;
  };
  // Control characters with a short escape use it; the others get the four-digit form in upper
  // case, so 0x1F ends in 001F. 0x7F, the slash, the apostrophe and UTF-8 bytes pass unchanged.
  // The explicit length 4 is needed because the NUL would otherwise end that string after two
  // bytes.
  for (const Case& c : std::vector<Case>{
           {"plain", "\"plain\""},
           {"a\"b\\c/d", R"("a\"b\\c/d")"},
           {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
           {std::string("\x01\x1f\x00z", 4), R"("\u0001\u001F\u0000z")"},
           {"\x7f", "\"\x7f\""},
           {"中文 ü", "\"中文 ü\""},
           {"it's", "\"it's\""},
       }) {
    const std::string text = WriteReportJson({{"k", c.value}});
    EXPECT_EQ(text, "{\"k\":" + c.written + "}");
    EXPECT_EQ(Parse(text)["k"].asString(), c.value);
  }
  EXPECT_EQ(WriteReportJson({}), "{}");
  // Members come in ascending byte order of their names.
  EXPECT_EQ(WriteReportJson({{"b", "1"}, {"B", "2"}, {"a_", "3"}, {"a", "4"}}),
            R"({"B":"2","a":"4","a_":"3","b":"1"})");
}

TEST(DeviceReportTexts, VitalityBoundary) {
  const int64_t now = 1700000000;
  struct Case {
    std::optional<std::string> laststart;
    const char* flag;
  };
  // The limit is inclusive: a laststart 86400 seconds back gives 0, one 86401 seconds back gives
  // 1. Text without a leading number counts as time 0, far more than a day before now, so it gives
  // 1, as do an empty and an absent value.
  for (const Case& c : std::vector<Case>{
           {std::nullopt, "1"},
           {"", "1"},
           {std::to_string(now - 3600), "0"},
           {std::to_string(now - 86400), "0"},
           {std::to_string(now - 86401), "1"},
           {std::to_string(now), "0"},
           {"  " + std::to_string(now - 10) + "xyz", "0"},  // leading number, as atoi reads
           {"abc", "1"},                                    // no number: 0
       }) {
    EXPECT_EQ(VitalityFlag(c.laststart, now), c.flag) << c.laststart.value_or("(none)");
  }
}

class DeviceReportsTest : public DevicesFixture {
 protected:
  void SetUp() override {
    // The base SetUp must come first: it creates the folder that resources() names and points
    // VELMORA_RESOURCES at it. The SQL then fills the database there.
    DevicesFixture::SetUp();
    Exec(ReadText(VELMORA_ROVEL_SQL));
  }
  void Exec(const std::string& sql) {
    // Each call opens and closes its own connection, so no handle of the test stays open while the
    // code under test uses the database. sqlite3_open creates the file on first use.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((resources() + "/Rovel.db").c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(db);
  }
  static std::string Laststart() {
    std::string value;
    GetSetting("laststart", value);
    return value;
  }
};

TEST_F(DeviceReportsTest, LaststartRowAndVitality) {
  // Blanks the row instead of removing it: a build updates an existing row but does not insert
  // one, as MissingRowIsAlwaysActive checks.
  Exec("UPDATE flag1 SET type = '' WHERE name = 'laststart'");
  const int64_t t0 = 1700000000;
  struct Step {
    int64_t at;
    const char* vitality;
  };
  // New installation, an hour later, a day later, a day and a second later.
  for (const Step& step : std::vector<Step>{{t0, "1"},
                                            {t0 + 3600, "0"},
                                            {t0 + 3600 + 86400, "0"},
                                            {t0 + 3600 + 86400 + 86401, "1"}}) {
    // The gap counts from the previous step, as each build stores its own time: 86400 seconds at
    // the third step still gives 0, 86401 at the fourth gives 1.
    const DeviceReports reports = BuildDeviceReportsAt("198.51.100.7", step.at);
    const Json::Value maccollect = Parse(reports.maccollect);
    EXPECT_EQ(maccollect["vitality"].asString(), step.vitality) << step.at;
    EXPECT_EQ(maccollect["identify"].asString(), std::to_string(step.at));
    EXPECT_EQ(Laststart(), std::to_string(step.at));
  }
}

// The row is read and written on one connection: of several rows of the name the last
// decides, as the settings store reads it, and every one of them is written.
TEST_F(DeviceReportsTest, LastOfSeveralRowsDecides) {
  const int64_t now = 1700000000;
  // The same two ages in both orders: 90000 seconds is over the limit of 86400 and 60 is under it,
  // so the flag shows which row was used.
  for (const auto& [first, last, vitality] : std::vector<std::tuple<int64_t, int64_t, const char*>>{
           {now - 90000, now - 60, "0"}, {now - 60, now - 90000, "1"}}) {
    Exec("DELETE FROM flag1 WHERE name = 'laststart'");
    Exec("INSERT INTO flag1 (name, type) VALUES ('laststart', '" + std::to_string(first) +
         "'), ('laststart', '" + std::to_string(last) + "')");
    EXPECT_EQ(Parse(BuildDeviceReportsAt("x", now).maccollect)["vitality"].asString(), vitality)
        << first << " " << last;
    EXPECT_EQ(Laststart(), std::to_string(now));
  }
}

TEST_F(DeviceReportsTest, MissingRowIsAlwaysActive) {
  Exec("DELETE FROM flag1 WHERE name = 'laststart'");
  // The times are a minute apart, so the second build would answer 0 if the first had inserted a
  // row.
  for (int64_t at : {1700000000, 1700000060}) {
    EXPECT_EQ(Parse(BuildDeviceReportsAt("x", at).maccollect)["vitality"].asString(), "1");
    EXPECT_EQ(Laststart(), "");
  }
}

TEST_F(DeviceReportsTest, GatheredReportsAreConsistent) {
  const DeviceReports reports = BuildDeviceReports("203.0.113.1");
  const Json::Value maccollect = Parse(reports.maccollect);
  const Json::Value deviceinfo = Parse(reports.deviceinfo);
  const Json::Value behaviorlog2 = Parse(reports.behaviorlog2);
  // JsonCpp returns the names sorted, so this checks which members exist, not their order in the
  // text; ExactTexts covers the order.
  EXPECT_EQ(maccollect.getMemberNames(),
            (std::vector<std::string>{"action", "externalip", "identify", "ip", "mac", "ov",
                                      "ovdetails", "sv", "uuid", "vitality"}));
  EXPECT_EQ(deviceinfo.getMemberNames(),
            (std::vector<std::string>{"device_id", "device_ip", "device_ipv6", "device_name",
                                      "device_type", "disk", "mac", "os", "sn"}));
  EXPECT_EQ(behaviorlog2.getMemberNames(),
            (std::vector<std::string>{"device", "event_data", "event_name", "uuid"}));
  EXPECT_EQ(maccollect["externalip"].asString(), "203.0.113.1");
  EXPECT_EQ(maccollect["ip"], deviceinfo["device_ip"]);
  EXPECT_EQ(deviceinfo["device_ip"], deviceinfo["device_ipv6"]);
  EXPECT_EQ(behaviorlog2["device"], maccollect["ip"]);
  EXPECT_EQ(maccollect["uuid"], deviceinfo["device_id"]);
  EXPECT_EQ(maccollect["mac"], deviceinfo["mac"]);
  EXPECT_EQ(maccollect["ov"], deviceinfo["os"]);
  EXPECT_EQ(behaviorlog2["uuid"], maccollect["uuid"]);
  for (const std::string* text :
       {&reports.maccollect, &reports.deviceinfo, &reports.behaviorlog2}) {
    EXPECT_EQ(text->find('\n'), std::string::npos);
  }
}

}  // namespace
