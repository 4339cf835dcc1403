// The script-message dispatcher without a window: messages in, callback texts, service
// calls, settings rows, hooks and log lines out.
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "assistant/config_document.h"
#include "assistant/script_dispatcher.h"
#include "assistant/settings_snapshot.h"
#include "assistant/settings_store.h"
#include "assistant/system_services.h"
#include "base/notification_center.h"
#include "gtest/gtest.h"
#include "tests/assistant/recording_services.h"
#include "tests/config/recording_sink.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::map<std::string, std::string>;
using Lines = std::vector<std::string>;

constexpr char kReportBase[] = "https://bank.test/Assistant_Manage_Interface_Tarnis/";
// The routing test expects "open_url" 0 to open the bank_url entry and 3 the load_url entry, so a
// change to these addresses must be made in its table too.
constexpr char kConfig[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<config>
  <data name="bank_url">https://bank.test/#/login</data>
  <data name="open_per_web">https://bank.test/personal/</data>
  <data name="corp_url">https://bank.test/corporate/</data>
  <data name="load_url">https://bank.test/download/</data>
  <item type="safe" name="safe"/>
</config>)";

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Gives each test a folder of its own with a fresh settings database, points the program at it
// through environment variables, and records what the dispatcher does to the page, the services
// and the hooks.
class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/velmora-dispatch-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("VELMORA_RESOURCES", dir_.c_str(), 1);
    // This file is never created by the fixture; the tests run without one.
    setenv("VELMORA_SETTINGS", (dir_ + "/no-such.conf").c_str(), 1);
    setenv("VELMORA_REPORT_BASE", kReportBase, 1);
    // The tables must exist before a test body runs, because ReadRows and the commands work on
    // this database. The handle is closed again so that no connection from here stays open beside
    // the program's own.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ + "/Rovel.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, ReadFile(VELMORA_ROVEL_SQL).c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // These are globals of the program and outlive the fixture object, so what one test left in
    // them must be cleared for the next.
    m_bIsFirstOpen = false;
    m_url = {};
    // The callback captures this fixture, which is also the key TearDown removes it by. Left
    // registered, it would write to a destroyed object at the next "closesettings".
    NotificationCenter::defaultCenter().addObserver(this, "closesettings",
                                                    [this] { ++closesettings_; });
  }
  // gtest calls this even when SetUp stopped at a failed assertion. If no folder was made, dir_ is
  // empty and remove_all has nothing to remove.
  void TearDown() override {
    NotificationCenter::defaultCenter().removeObserver(this);
    unsetenv("VELMORA_RESOURCES");
    unsetenv("VELMORA_SETTINGS");
    unsetenv("VELMORA_REPORT_BASE");
    fs::remove_all(dir_);
  }

  // Not part of SetUp, because some steps need the configuration to be absent. The temporary
  // stream closes at the end of the statement, so the file is complete on return.
  void WriteConfig() { std::ofstream(dir_ + "/getXML4.txt") << kConfig; }

  // The hooks capture this fixture, so a dispatcher must not outlive it. The assistant page is
  // looked up when the hook is called, not here: a test that resets assistant_ makes the hook
  // return an empty weak pointer.
  ScriptDispatcher MakeDispatcher() {
    DispatcherHooks hooks;
    hooks.set_zoom_level = [this](int index) { zooms_.push_back(index); };
    hooks.open_url = [this](const std::string& url) { opened_.push_back(url); };
    hooks.log = [this](std::string_view line) { logs_.emplace_back(line); };
    hooks.assistant_page = [this] { return std::weak_ptr<ScriptSink>(assistant_); };
    return ScriptDispatcher(services_, std::move(hooks));
  }

  // Every message gets a new dispatcher, so whatever carries over from one message to the next
  // lives in the program's globals, the database or the recorders, not in the dispatcher object.
  void Send(std::string_view name, std::string_view body) {
    MakeDispatcher().ReceiveJson(name, body, page_);
  }

  static Rows ReadRows() {
    Rows rows;
    SelectUser(rows);
    return rows;
  }

  // Rows whose value differs from `before`, with their new value.
  static Rows Changed(const Rows& before) {
    Rows changed;
    for (const auto& [name, value] : ReadRows()) {
      auto it = before.find(name);
      if (it == before.end() || it->second != value)
        changed[name] = value;
    }
    return changed;
  }

  std::string dir_;
  RecordingServices services_;
  // Two separate sinks, one for the page that asks and one for the assistant window, so a callback
  // sent to the wrong page is noticed.
  std::shared_ptr<RecordingSink> page_ = std::make_shared<RecordingSink>();
  std::shared_ptr<RecordingSink> assistant_ = std::make_shared<RecordingSink>();
  Lines logs_;
  std::vector<int> zooms_;
  Lines opened_;
  // Only ever counts up during a test, so expectations on it are totals and not per message.
  int closesettings_ = 0;
};

// Every command of the pages, with the callbacks the asking page receives, the services
// it reaches and the rows it writes.
TEST_F(DispatcherTest, EveryCommandIsRoutedWithItsExactCallbacks) {
  struct Case {
    const char* body;
    Lines callbacks;
    Lines calls;
    Rows rows;
    Lines opened;
    // The key type the recording services report. With -1, "check_keyandsys" answers
    // set_keyandsys("-1") and stops; with 1 it sends set_key("1") and goes on to CheckKeyAndSys.
    int key = -1;
  };
  const std::string base = kReportBase;
  // The cases share one database and run in order, so a row can only show as changed if the case
  // before left another value: "changedb_0" with "yes" is seen to store "0" because the case above
  // it stored "1". Values are treated differently by command: "changedb_2" reads " +7x" as a
  // number and stores "7", while "changedb_1" stores " 42abc" as it came. A "fix_sys" without a
  // type counts as type 0, and command names are case-sensitive.
  const std::vector<Case> cases = {
      {R"({"methodName":"getmacos"})", {R"(check_macos("12.6.1"))"}, {"GetMacos"}, {}, {}},
      {R"({"methodName":"getdata"})", {}, {}, {}, {}},
      {R"({"methodName":"check_updata"})", {}, {}, {}, {}},
      {R"({"methodName":"change_software","params":"safe","val":"0"})",
       {},
       {"ChangeSoftware safe 0"},
       {},
       {}},
      {R"({"methodName":"change_software","params":"sign","val":"1"})",
       {},
       {"ChangeSoftware sign 1"},
       {},
       {}},
      {R"({"methodName":"check_Software_Page","params":"0"})", {}, {"CheckSoftwarePage 0"}, {}, {}},
      {R"({"methodName":"check_updata_self"})", {}, {"CheckUpdateSelf"}, {}, {}},
      {R"({"methodName":"fix_sys","params":"safe","type":"1"})", {}, {"FixSys safe 1"}, {}, {}},
      {R"({"methodName":"fix_sys","params":"safe"})", {}, {"FixSys safe 0"}, {}, {}},
      {R"({"methodName":"fix_sys_single","params":"sign","type":"2"})",
       {},
       {"FixSys sign 2 single"},
       {},
       {}},
      {R"({"methodName":"GetUserAgent"})",
       {R"(check_useragent("2.50.6"))"},
       {"GetUserAgent"},
       {},
       {}},
      {R"({"methodName":"deviceinfo","params":"203.0.113.9"})",
       {R"(sendserver('{\"a\":\"1\"}',")" + base + R"(maccollect"))",
        R"(sendserver('{\"b\":\"2\"}',")" + base + R"(deviceinfo"))",
        R"(sendserver('{\"c\":\"3\"}',")" + base + R"(behaviorlog2"))"},
       {"BuildDeviceReports 203.0.113.9"},
       {},
       {}},
      {R"({"methodName":"changedb_0","params":"1"})", {}, {}, {{"autostart", "1"}}, {}},
      {R"({"methodName":"changedb_0","params":"yes"})", {}, {}, {{"autostart", "0"}}, {}},
      {R"({"methodName":"changedb_1","params":" 42abc"})", {}, {}, {{"startcheck", " 42abc"}}, {}},
      {R"({"methodName":"changedb_2","params":" +7x"})", {}, {}, {{"close", "7"}}, {}},
      {R"({"methodName":"changedb_3","params":"-3"})", {}, {}, {{"update", "-3"}}, {}},
      {R"({"methodName":"changedb_4","params":"done"})", {}, {}, {{"onestart", "done"}}, {}},
      {R"({"methodName":"changedb_5"})", {}, {}, {{"usertype", "1"}}, {}},
      {R"({"methodName":"changedb_6"})", {}, {}, {{"usertype", "0"}}, {}},
      {R"({"methodName":"changedb_7"})", {}, {}, {}, {}},  // already "0"
      {R"({"methodName":"changedb_8"})", {}, {}, {{"keytype", "1"}}, {}},
      {R"({"methodName":"changedb_9"})", {}, {}, {{"keytype", "2"}}, {}},
      {R"({"methodName":"changedb_10","params":"30"})", {}, {}, {{"cycle", "30"}}, {}},
      {R"({"methodName":"update_time","params":"2026-12-17"})",
       {},
       {},
       {{"update_time", "2026-12-17"}},
       {}},
      {R"({"methodName":"setautostart"})", {}, {"AutoStart"}, {}, {}},
      {R"({"methodName":"deleteautostart"})", {}, {"innerdeleteautostart"}, {}, {}},
      {R"({"methodName":"check_keytype"})", {R"(set_key("-1"))"}, {"GetKey"}, {}, {}},
      {R"({"methodName":"check_keytype"})", {R"(set_key("2"))"}, {"GetKey"}, {}, {}, 2},
      {R"({"methodName":"js_open_url","params":"https://bank.test/help"})",
       {},
       {},
       {},
       {"https://bank.test/help"}},
      {R"({"methodName":"js_open_url","params":""})", {}, {}, {}, {}},
      {R"({"methodName":"open_url","params":"0"})", {}, {}, {}, {"https://bank.test/#/login"}},
      {R"({"methodName":"open_url","params":"3"})", {}, {}, {}, {"https://bank.test/download/"}},
      {R"({"methodName":"open_url","params":"4"})", {}, {}, {}, {}},
      {R"({"methodName":"open_url","params":"-1"})", {}, {}, {}, {}},
      {R"({"methodName":"lisener_key"})", {}, {"ListenKey"}, {}, {}},
      {R"({"methodName":"check_keyandsys"})", {R"(set_keyandsys("-1"))"}, {"GetKey"}, {}, {}},
      {R"({"methodName":"check_keyandsys"})",
       {R"(set_key("1"))"},
       {"GetKey", "CheckKeyAndSys 1"},
       {},
       {},
       1},
      {R"({"methodName":"change_pin","oldpin":"1234","newpin":"5678"})",
       {},
       {"ChangePIN 1234 5678"},
       {},
       {}},
      {R"({"methodName":"change_token_name","newname":"key"})", {}, {"SetTokenName key"}, {}, {}},
      {R"({"methodName":"getkeyinfo","params":"2"})", {}, {"GetKeyInfo 2"}, {}, {}},
      {R"({"methodName":"check_sys","params":"0"})", {}, {"CheckSys 0"}, {}, {}},
      {R"({"methodName":"GETMACOS"})", {}, {}, {}, {}},
      {R"({"methodName":"getMacos"})", {}, {}, {}, {}},
  };
  // The file must be there before GetXml reads it. SetUp emptied m_url, so the "open_url" cases
  // depend on these two lines.
  WriteConfig();
  GetXml();  // the configuration's addresses, as "getdb" reads them when the page loads
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Taken anew for each case, so only this command's own writes are compared.
    const Rows before = ReadRows();
    page_->scripts.clear();
    services_.calls.clear();
    opened_.clear();
    services_.key = c.key;
    Send("JKEventHandler", c.body);
    EXPECT_EQ(page_->scripts, c.callbacks);
    EXPECT_EQ(services_.calls, c.calls);
    EXPECT_EQ(Changed(before), c.rows);
    EXPECT_EQ(opened_, c.opened);
  }
  // These three are not cleared in the loop, so one check here covers the whole table.
  EXPECT_TRUE(assistant_->scripts.empty());
  EXPECT_TRUE(zooms_.empty());
  EXPECT_EQ(closesettings_, 0);
}

// "check_keyandsys" keeps the key type it found; "check_keytype" leaves it alone.
TEST_F(DispatcherTest, KeyAndSystemCheckKeepsTheKeyType) {
  keytype = 7;  // whatever an earlier test left
  // The steps build on each other: the 2 kept by the first must survive the second, where the
  // service reports 0 to "check_keytype", and only the third may replace it with 0. The last shows
  // that -1, no key, is kept as well.
  for (const auto& [body, key, kept] :
       {std::tuple{R"({"methodName":"check_keyandsys"})", 2, 2},
        std::tuple{R"({"methodName":"check_keytype"})", 0, 2},
        std::tuple{R"({"methodName":"check_keyandsys"})", 0, 0},
        std::tuple{R"({"methodName":"check_keyandsys"})", -1, -1}}) {
    services_.key = key;
    Send("JKEventHandler", body);
    EXPECT_EQ(keytype, kept) << body << " " << key;
  }
}

// Commands whose callback depends on what the service answers.
TEST_F(DispatcherTest, AnswersFollowTheServices) {
  // An empty optional leaves that answer out; true and false become change_pin_end("0") and
  // change_pin_end("-1"). A token rename uses the same pin answer and the same callback as a PIN
  // change.
  struct Case {
    const char* body;
    std::optional<bool> pin;
    std::optional<std::string> info;
    Lines callbacks;
  };
  const std::vector<Case> cases = {
      {R"({"methodName":"change_pin","oldpin":"1","newpin":"2"})",
       true,
       {},
       {R"(change_pin_end("0"))"}},
      {R"({"methodName":"change_pin","oldpin":"1","newpin":"2"})",
       false,
       {},
       {R"(change_pin_end("-1"))"}},
      {R"({"methodName":"change_token_name","newname":"n"})",
       false,
       {},
       {R"(change_pin_end("-1"))"}},
      {R"({"methodName":"getkeyinfo","params":"1"})",
       {},
       "SN-001",
       {R"(set_keyinfo("1","SN-001"))"}},
      // A double quote in the page's own text comes back as one well-formed call.
      {R"({"methodName":"getkeyinfo","params":"1\"x"})",
       {},
       "a\\b\nc",
       {R"(set_keyinfo("1\"x","a\\b\nc"))"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    page_->scripts.clear();
    services_.pin_result = c.pin;
    services_.key_info = c.info;
    Send("JKEventHandler", c.body);
    EXPECT_EQ(page_->scripts, c.callbacks);
  }
}

TEST_F(DispatcherTest, DeviceReportsKeepApostrophesAndBackslashesInOneCall) {
  // The report ends up inside a single-quoted script literal: each double quote gains a backslash,
  // the apostrophe becomes \' and the two backslashes of the JSON text become four. Reading the
  // literal gives the JSON back unchanged.
  services_.reports = {R"({"name":"Bob's\\PC"})", "{}", "{}"};
  Send("JKEventHandler", R"({"methodName":"deviceinfo","params":""})");
  // Fatal on purpose, since the next line indexes the list.
  ASSERT_EQ(page_->scripts.size(), 3u);
  EXPECT_EQ(page_->scripts[0], std::string(R"(sendserver('{\"name\":\"Bob\'s\\\\PC\"}',")") +
                                   kReportBase + "maccollect\")");
}

// Installer output goes to the assistant window's page, whichever page asked.
TEST_F(DispatcherTest, InstallsReachTheAssistantPage) {
  Send("JKEventHandler", R"({"methodName":"change_software","params":"safe","val":"1"})");
  // From here on the assistant_page hook has no page to offer.
  assistant_.reset();
  Send("JKEventHandler", R"({"methodName":"fix_sys","params":"safe","type":"0"})");
  // Without an assistant page the asking page stands in for it.
  EXPECT_EQ(services_.calls, (Lines{"ChangeSoftware safe 1", "FixSys safe 0"}));
}

TEST_F(DispatcherTest, SettingsSaveConvertsEachValue) {
  struct Case {
    const char* body;
    Rows rows;
    Lines calls;
    std::vector<int> zooms;
  };
  // The row keeps the text while the zoom hook gets a whole number: "125.9" is stored as it is and
  // zooms to 125, and 99.7 zooms to 99. The page's names differ from the rows': autoupdata goes to
  // update, updataTime to cycle and zuixiaohua to close. The order matters, because each autostart
  // value must differ from the one stored before it to show as a change.
  const std::vector<Case> cases = {
      // Booleans as "1"/"0", numbers as decimal text, texts unchanged.
      {R"({"type":"saveSet","autoupdata":false,"updataTime":7,"zuixiaohua":0,"scaleindex":150})",
       {{"update", "0"}, {"cycle", "7"}, {"close", "0"}, {"scaleindex", "150"}},
       {},
       {150}},
      {R"({"type":"saveSet","autoupdata":"2","updataTime":"30","scaleindex":"125.9"})",
       {{"update", "2"}, {"cycle", "30"}, {"scaleindex", "125.9"}},
       {},
       {125}},
      {R"({"type":"saveSet","scaleindex":99.7})", {{"scaleindex", "99.7"}}, {}, {99}},
      // Login item first, then the row.
      {R"({"type":"saveSet","autostart":true})", {{"autostart", "1"}}, {"AutoStart"}, {}},
      {R"({"type":"saveSet","autostart":" +0y"})", {{"autostart", " +0y"}}, {"AutoStart"}, {}},
      {R"({"type":"saveSet","autostart":"no"})",
       {{"autostart", "no"}},
       {"innerdeleteautostart", "innerdeleteautostart", "innerdeleteautostart"},
       {}},
      {R"({"type":"saveSet","autostart":0})",
       {{"autostart", "0"}},
       {"innerdeleteautostart", "innerdeleteautostart", "innerdeleteautostart"},
       {}},
      // Nothing but the type: nothing stored, nothing called, the window still closes.
      {R"({"type":"saveSet"})", {}, {}, {}},
      // Not a save: no row, no close.
      {R"({"type":"saveset","autoupdata":false})", {}, {}, {}},
      {R"({"autoupdata":false})", {}, {}, {}},
  };
  int expected_closes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const Rows before = ReadRows();
    services_.calls.clear();
    // With two login items present, the cases that switch autostart off expect three
    // innerdeleteautostart calls, so the deletion is repeated and not done once. The number is set
    // for each case so that it does not depend on the ones before.
    services_.login_items = 2;
    zooms_.clear();
    Send("JKEventHandler", c.body);
    EXPECT_EQ(Changed(before), c.rows);
    EXPECT_EQ(services_.calls, c.calls);
    EXPECT_EQ(zooms_, c.zooms);
    // The search is case-sensitive, so the "saveset" body and the one without a type leave the
    // expected total where it was.
    if (std::string(c.body).find("\"saveSet\"") != std::string::npos)
      ++expected_closes;
    EXPECT_EQ(closesettings_, expected_closes);
    EXPECT_TRUE(page_->scripts.empty());
  }
}

TEST_F(DispatcherTest, InitialValuesComeWithAnyCommandOnTheSecondHandler) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ + "/Rovel.db").c_str(), &db), SQLITE_OK);
  // The rows are changed behind the program's back. The 175 must come out as the last argument,
  // and the 'x' in cycle must not reach the page, which gets numbers only.
  sqlite3_exec(db,
               "UPDATE flag1 SET type='175' WHERE name='scaleindex';"
               "UPDATE flag1 SET type='x' WHERE name='cycle'",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  // Three messages give four scripts: the initial values come first each time, and only "getmacos"
  // adds a callback of its own after them. A body without a method, or one that is not an object,
  // still gets the values.
  Send("JKEventHandler2", "{}");
  Send("JKEventHandler2", R"({"methodName":"getmacos"})");
  Send("JKEventHandler2", R"("not an object")");
  EXPECT_EQ(page_->scripts, (Lines{"initCallBack(1,0,0,1,175);", "initCallBack(1,0,0,1,175);",
                                   R"(check_macos("12.6.1"))", "initCallBack(1,0,0,1,175);"}));
}

TEST_F(DispatcherTest, GetdbTellsTheFirstOpenOnceAndSendsTheSnapshot) {
  struct Step {
    bool config;
    bool first_open;
    const char* params;
    Lines callbacks;
  };
  // Read once before the steps, as all of them expect the same text whether or not a configuration
  // is there.
  const std::string snapshot = [&] { return getdbcef(); }();
  // The parameter picks the last callback: "1" gives GetDbInfo, "0" GetDbInfo1, and "2" none. In
  // the fifth step the flag is set but there is no configuration, so setAutoCheckFix is not sent;
  // the sixth shows that it does not come later either.
  const std::vector<Step> steps = {
      {true, true, "1", {"setAutoCheckFix();", "check_xml(1)", "GetDbInfo(" + snapshot + ")"}},
      {true, false, "1", {"check_xml(1)", "GetDbInfo(" + snapshot + ")"}},
      {true, false, "0", {"check_xml(1)", "GetDbInfo1(" + snapshot + ")"}},
      {true, false, "2", {"check_xml(1)"}},
      // Without a configuration the flag is cleared all the same.
      {false, true, "1", {"check_xml(0)", "GetDbInfo(" + snapshot + ")"}},
      {true, false, "1", {"check_xml(1)", "GetDbInfo(" + snapshot + ")"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.params);
    // The file is removed first, so each step's state depends on its own `config` alone.
    fs::remove(dir_ + "/getXML4.txt");
    if (s.config)
      WriteConfig();
    // The flag is never set to false here: a step without first_open relies on the dispatcher
    // having cleared it in the step before.
    if (s.first_open)
      m_bIsFirstOpen = true;
    page_->scripts.clear();
    Send("JKEventHandler", std::string(R"({"methodName":"getdb","params":")") + s.params + "\"}");
    EXPECT_EQ(page_->scripts, s.callbacks);
    EXPECT_FALSE(m_bIsFirstOpen);
  }
}

// Bad input from a page: nothing happens beyond a log line, nothing stored changes.
TEST_F(DispatcherTest, BadInputChangesNothingAndIsLogged) {
  struct Case {
    const char* name;
    std::string body;
    bool logged;
  };
  // Apart from its length this is a valid command that would store a row. The filler alone has
  // kMaxCommandBody characters, so the body is over the limit whatever that constant is.
  const std::string huge = R"({"methodName":"changedb_4","params":")" +
                           std::string(ScriptDispatcher::kMaxCommandBody, 'x') + "\"}";
  // Text that cannot be parsed is logged, but valid JSON that is not an object, such as [1,2] or
  // null, is passed over silently. The commands sent to ReadBlobFile and to an unknown handler
  // would work on "JKEventHandler", so it is the handler's name that keeps them from running.
  const std::vector<Case> cases = {
      {"JKEventHandler", R"({"methodName":"changedb_1"})", true},
      {"JKEventHandler", R"({"methodName":"changedb_1","params":5})", true},
      {"JKEventHandler", R"({"methodName":"changedb_0","params":null})", true},
      {"JKEventHandler", R"({"methodName":"change_pin","oldpin":"1"})", true},
      {"JKEventHandler", R"({"methodName":"getdb","params":["1"]})", true},
      {"JKEventHandler", R"({"methodName":"open_url"})", true},
      {"JKEventHandler", R"({"methodName":7})", true},
      {"JKEventHandler", R"({"methodName":"no_such_command"})", true},
      {"JKEventHandler", R"({"type":"saveSet","autostart":{},"scaleindex":[1]})", true},
      {"JKEventHandler", huge, true},
      {"JKEventHandler", "{\"methodName\":", true},
      {"JKEventHandler", "", true},
      {"JKEventHandler", "[1,2]", false},
      {"JKEventHandler", "null", false},
      {"ReadBlobFile", R"({"methodName":"changedb_5"})", true},
      {"SomeOtherHandler", R"({"methodName":"changedb_5"})", true},
  };
  // Taken once, since no case may change anything.
  const Rows before = ReadRows();
  for (const Case& c : cases) {
    // Shortened to keep the oversized body out of the failure output.
    SCOPED_TRACE(c.body.substr(0, 80));
    logs_.clear();
    Send(c.name, c.body);
    EXPECT_EQ(Changed(before), Rows{});
    EXPECT_EQ(!logs_.empty(), c.logged);
  }
  EXPECT_TRUE(page_->scripts.empty());
  EXPECT_TRUE(services_.calls.empty());
  EXPECT_TRUE(zooms_.empty());
  // The malformed save above still closes the settings window, as any save does.
  EXPECT_EQ(closesettings_, 1);
}

TEST_F(DispatcherTest, BlobFilesGoToThePageDownloads) {
  // The body is a JSON string and not a command object; the service gets the decoded text with its
  // data: prefix still on.
  Send("ReadBlobFile", R"("data:text/plain;base64,aGVsbG8=")");
  EXPECT_EQ(services_.calls, (Lines{"simplewriteFIle data:text/plain;base64,aGVsbG8="}));
}

// A page's text with an unpaired surrogate still counts, the surrogate as U+FFFD (the body
// reaches the dispatcher as JSON text, where the web view writes it as an escape).
TEST_F(DispatcherTest, UnpairedSurrogatesArriveAsReplacementCharacters) {
  for (const char* body : {R"({"methodName":"changedb_1","params":"a\ud800b"})",
                           R"({"methodName":"changedb_1","params":"a\udfffb"})"}) {
    // Resets the row, so the second body cannot pass on the value the first one stored.
    ASSERT_TRUE(ModifyType("startcheck", "0"));
    Send("JKEventHandler", body);
    EXPECT_EQ(ReadRows().at("startcheck"),
              "a\xEF\xBF\xBD"
              "b")
        << body;
  }
  EXPECT_TRUE(logs_.empty());
}

// jsoncpp gives up on deep nesting by throwing; the message is refused, the program goes on.
TEST_F(DispatcherTest, DeeplyNestedBodiesAreRefused) {
  // The brackets are never closed. The "getmacos" in front of them must not run either: a body is
  // read whole before any command in it is carried out.
  Send("JKEventHandler", R"({"methodName":"getmacos","x":)" + std::string(5000, '['));
  EXPECT_TRUE(page_->scripts.empty());
  EXPECT_EQ(logs_, (Lines{"script message \"JKEventHandler\" refused: unreadable body"}));
}

TEST_F(DispatcherTest, ReportsNeedTheirBaseAddress) {
  // Undoes what SetUp set for this test; TearDown can unset it again without harm.
  unsetenv("VELMORA_REPORT_BASE");
  Send("JKEventHandler", R"({"methodName":"deviceinfo","params":""})");
  EXPECT_TRUE(page_->scripts.empty());
  EXPECT_TRUE(services_.calls.empty());  // no reports built
  EXPECT_FALSE(logs_.empty());
}

// "laststart" records the last start that was reported: with the program's own services, a
// "deviceinfo" that sends nothing leaves it alone, so that day's first report still comes.
TEST_F(DispatcherTest, UnsentReportsLeaveTheLastStartAlone) {
  // A known old value, so that both leaving it alone and replacing it can be seen.
  ASSERT_TRUE(ModifyType("laststart", "1000"));
  // The real services are needed here, because the test is about the row they write. They are
  // declared before the dispatcher that uses them and so outlive it.
  SystemServices system;
  DispatcherHooks hooks;
  hooks.log = [this](std::string_view line) { logs_.emplace_back(line); };
  ScriptDispatcher dispatcher(system, std::move(hooks));
  const std::string body = R"({"methodName":"deviceinfo","params":"203.0.113.9"})";

  // The dispatcher was built while the address was still set, and the same object is used again
  // after it is restored, so this also shows that the address is looked up for each message.
  unsetenv("VELMORA_REPORT_BASE");
  dispatcher.ReceiveJson("JKEventHandler", body, page_);
  EXPECT_TRUE(page_->scripts.empty());
  EXPECT_EQ(ReadRows().at("laststart"), "1000");

  setenv("VELMORA_REPORT_BASE", kReportBase, 1);
  dispatcher.ReceiveJson("JKEventHandler", body, page_);
  ASSERT_EQ(page_->scripts.size(), 3u);
  // The backslashes belong to the search text: the report sits in a script literal with its double
  // quotes escaped.
  EXPECT_NE(page_->scripts[0].find(R"(\"vitality\":\"1\")"), std::string::npos)
      << page_->scripts[0];
  EXPECT_NE(ReadRows().at("laststart"), "1000");
}

}  // namespace
