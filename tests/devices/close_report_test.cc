// The close report against the demo bank: the body the bank receives, byte for byte, the
// headers, the token check and the logged answer.
#include <libsoup/soup.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "assistant/close_report.h"
#include "assistant/device_info.h"
#include "assistant/system_log.h"
#include "devices_fixture.h"

namespace {

// Each test gets a demo bank process of its own. SetUp writes the token to a settings file, starts
// the bank on it, waits for its address and points the client there through the environment; the
// log observer gathers what the client logs.
class CloseReportTest : public DevicesFixture {
 protected:
  void SetUp() override {
    DevicesFixture::SetUp();
    // The token, like every secret, comes from the settings file; a fresh one per test.
    std::random_device random;
    for (int i = 0; i < 40; ++i)
      token_ += "0123456789abcdef"[random() % 16];
    WriteFile(dir() + "/velmora.conf", "report_token = " + token_ + "\n");
    const std::string program = VELMORA_DEMOBANK;
    const std::string settings = dir() + "/velmora.conf";
    const std::string url_file = dir() + "/bank.url";
    const char* argv[] = {program.c_str(), "--settings",     settings.c_str(),
                          "--url-file",    url_file.c_str(), nullptr};
    GError* error = nullptr;
    // DO_NOT_REAP_CHILD leaves the child to the test, so the waitpid in TearDown can collect it.
    ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                              nullptr, nullptr, &pid_, &error))
        << error->message;
    // The address is known only once the bank has written its file. Until then getline leaves
    // base_ empty, and the loop tries again every 10 ms, 500 times or about five seconds in all.
    for (int i = 0; i < 500 && base_.empty(); ++i) {
      std::ifstream in(url_file);
      std::getline(in, base_);
      if (base_.empty())
        g_usleep(10000);
    }
    ASSERT_FALSE(base_.empty()) << "the demo bank did not write its address";
    // Paths are appended to base_ with no separator, here and in Events(), so the address line has
    // to end in a slash.
    setenv("VELMORA_REPORT_BASE", (base_ + "Assistant_Manage_Interface_Tarnis/").c_str(), 1);
    // The observer captures this, so TearDown has to remove it before the fixture is destroyed.
    // The lock covers lines logged from another thread.
    SetAssistantLogObserver([this](const std::string& line) {
      std::lock_guard<std::mutex> hold(lock_);
      logs_.push_back(line);
    });
  }
  void TearDown() override {
    SetAssistantLogObserver({});
    unsetenv("VELMORA_REPORT_BASE");
    unsetenv("VELMORA_REPORT_TOKEN");
    // pid_ is still 0 if the bank did not start, and kill(0, ...) would signal the test's whole
    // process group.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      g_spawn_close_pid(pid_);
    }
    DevicesFixture::TearDown();
  }

  // The events the bank recorded, one per line.
  std::vector<std::string> Events() {
    SoupSession* session = soup_session_new();
    SoupMessage* msg = soup_message_new("GET", (base_ + "__events").c_str());
    // A failed request gives no body and so an empty list, which the callers' size checks turn
    // into a test failure where events are expected.
    GBytes* body = soup_session_send_and_read(session, msg, nullptr, nullptr);
    std::vector<std::string> events;
    if (body) {
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
      const std::string text(data ? data : "", size);
      size_t start = 0;
      // Only text ended by a newline counts as an event: "a\nb\nc" gives "a" and "b".
      for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        events.push_back(text.substr(start, nl - start));
      g_bytes_unref(body);
    }
    g_object_unref(msg);
    g_object_unref(session);
    return events;
  }

  std::vector<std::string> Logs() {
    // Returns a copy made under the lock, so callers can walk the lines without holding it.
    std::lock_guard<std::mutex> hold(lock_);
    return logs_;
  }

  GPid pid_ = 0;
  std::string base_;
  std::string token_;
  std::mutex lock_;
  std::vector<std::string> logs_;
};

TEST_F(CloseReportTest, BankReceivesTheFormAsItStands) {
  // The checks follow without any wait, so this test needs the report to be finished when the call
  // returns.
  PostcloseToUrl();
  const std::string event = "{\"device\":\"" + GetOnlyIPList() +
                            "\",\"event_data\":\"\",\"event_name\":\"close_app\",\"uuid\":\"" +
                            getuuid() + "\"}";
  // The bank checked the token against the settings' and shows it masked; every other
  // byte of the body is as the client sent it.
  const std::vector<std::string> events = Events();
  // An accepted report leaves two events, the body and then the header names.
  ASSERT_EQ(events.size(), 2u) << ::testing::PrintToString(events);
  EXPECT_EQ(events[0], "report: behaviorlog2 data=" + event + "&token=(report token)&plain=");
  // POST with no header of the program's own: only what HTTP itself needs.
  const std::string headers = events[1];
  ASSERT_EQ(headers.rfind("report headers: behaviorlog2 ", 0), 0u) << headers;
  for (const char* absent : {"content-type", "x-gw-app-id", "user-agent", "cookie"})
    EXPECT_EQ(headers.find(absent), std::string::npos) << absent << " in " << headers;
  // The leading space makes the match start at a header's name, not in the middle of a longer one.
  EXPECT_NE(headers.find(" content-length"), std::string::npos) << headers;
  // The answer, parsed, is logged; the token never is.
  const std::vector<std::string> logs = Logs();
  EXPECT_EQ(logs, std::vector<std::string>{"{\"code\":\"0\",\"msg\":\"closed\"}"});
  for (const std::string& line : logs)
    EXPECT_EQ(line.find(token_), std::string::npos);
}

TEST_F(CloseReportTest, FormKeepsTheEventTextUnencoded) {
  // The text holds characters that form encoding would change, such as & into %26, and a
  // three-byte UTF-8 character; all must come through unchanged.
  const std::string event = CloseReportJson("10.0.0.1,10.0.0.2", "ab&c=d %20\xE4\xB8\xAD");
  EXPECT_EQ(event,
            "{\"device\":\"10.0.0.1,10.0.0.2\",\"event_data\":\"\",\"event_name\":\"close_app\","
            "\"uuid\":\"ab&c=d %20\xE4\xB8\xAD\"}");
  EXPECT_EQ(CloseReportForm(event, "0123"), "data=" + event + "&token=0123&plain=");
}

TEST_F(CloseReportTest, AnswersAndFailuresAreLogged) {
  struct Case {
    const char* what;
    std::string base;
    const char* token;  // overrides the settings' token when set
    // Compared as a prefix, so "close report failed:" matches whatever reason follows it.
    std::string log;
    std::string event;  // the bank's record, "" for none
  };
  const std::string reports = base_ + "Assistant_Manage_Interface_Tarnis/";
  const Case cases[] = {
      {"a token the bank does not know", reports, "0000", "{\"code\":\"1\",\"msg\":\"token\"}",
       "report: behaviorlog2 refused (token)"},
      {"an answer that is not JSON", base_ + "nowhere/", nullptr, "(null)", ""},
      {"no report base", "", nullptr,
       "close report not sent: the report_base or report_token setting is missing", ""},
      {"no server", "http://127.0.0.1:1/", nullptr, "close report failed:", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setenv("VELMORA_REPORT_BASE", c.base.c_str(), 1);
    // The environment outlives a round of the loop: without the unsetenv, the "0000" of the first
    // case would stay in force for the later ones.
    if (c.token)
      setenv("VELMORA_REPORT_TOKEN", c.token, 1);
    else
      unsetenv("VELMORA_REPORT_TOKEN");
    // One bank serves all the cases and keeps its events, so each case is judged by how many were
    // added. A refused report adds one line, with no headers line after it.
    const size_t before = Events().size();
    {
      std::lock_guard<std::mutex> hold(lock_);
      logs_.clear();
    }
    PostcloseToUrl();
    const std::vector<std::string> logs = Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].substr(0, c.log.size()), c.log);
    const std::vector<std::string> events = Events();
    if (c.event.empty()) {
      EXPECT_EQ(events.size(), before);
    } else {
      ASSERT_EQ(events.size(), before + 1);
      EXPECT_EQ(events.back(), c.event);
    }
  }
}

}  // namespace
