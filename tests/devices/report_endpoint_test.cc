// The demo bank's report endpoints, as the assistant's page reaches them with sendserver:
// each records the text it was sent, byte for byte.
#include <libsoup/soup.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <string>

#include "assistant/device_reports.h"
#include "devices_fixture.h"

namespace {

// Runs the demo bank as a child process for each test and speaks HTTP to it through libsoup. SetUp
// waits until the bank has written its address to a file and keeps it in base_, which the tests
// put before each path; Send needs the session that SetUp makes last. The test posts three
// generated reports, then looks for their exact text in the bank's own event list. TearDown stops
// the child before the fixture's own cleanup.
class ReportEndpointTest : public DevicesFixture {
 protected:
  void SetUp() override {
    DevicesFixture::SetUp();
    WriteFile(dir() + "/velmora.conf", "# no settings needed\n");
    const std::string program = VELMORA_DEMOBANK;
    const std::string settings = dir() + "/velmora.conf";
    const std::string url_file = dir() + "/bank.url";
    const char* argv[] = {program.c_str(), "--settings",     settings.c_str(),
                          "--url-file",    url_file.c_str(), nullptr};
    GError* error = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would take care of the child's end itself, and the
    // waitpid in TearDown would have nothing to wait for.
    ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                              nullptr, nullptr, &pid_, &error))
        << error->message;
    // At most 500 tries 10 ms apart, about five seconds. While the file is missing or empty,
    // getline leaves base_ empty and the loop goes on.
    for (int i = 0; i < 500 && base_.empty(); ++i) {
      std::ifstream in(url_file);
      std::getline(in, base_);
      if (base_.empty())
        g_usleep(10000);
    }
    ASSERT_FALSE(base_.empty()) << "the demo bank did not start";
    session_ = soup_session_new();
  }
  void TearDown() override {
    if (session_)
      g_object_unref(session_);
    // pid_ is still 0 when the spawn failed, and kill(0, ...) would signal the test's own process
    // group.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      g_spawn_close_pid(pid_);
    }
    DevicesFixture::TearDown();
  }

  // Sends a request and answers the status and body.
  std::pair<guint, std::string> Send(const char* method,
                                     const std::string& url,
                                     const std::string& body = {}) {
    SoupMessage* msg = soup_message_new(method, url.c_str());
    if (!body.empty()) {
      GBytes* bytes = g_bytes_new(body.data(), body.size());
      soup_message_set_request_body_from_bytes(msg, "text/plain;charset=UTF-8", bytes);
      g_bytes_unref(bytes);
    }
    GBytes* answer = soup_session_send_and_read(session_, msg, nullptr, nullptr);
    std::pair<guint, std::string> result{soup_message_get_status(msg), ""};
    if (answer) {
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(answer, &size));
      // g_bytes_get_data may give null for an empty body, which assign must not get. Passing the
      // size keeps any zero bytes.
      result.second.assign(data ? data : "", size);
      g_bytes_unref(answer);
    }
    g_object_unref(msg);
    return result;
  }

  GPid pid_ = 0;
  std::string base_;
  SoupSession* session_ = nullptr;
};

TEST_F(ReportEndpointTest, EachReportIsRecordedAsSent) {
  DeviceFacts facts;
  facts.computer_name = "张三's \"Mac\"\\";
  facts.ip_list = "10.0.0.1";
  const DeviceReports reports = WriteDeviceReports(facts, "203.0.113.5", 1700000000, "1");
  const std::string reports_base = base_ + "Assistant_Manage_Interface_Tarnis/";
  for (const auto& [name, text] :
       {std::pair{"maccollect", reports.maccollect}, std::pair{"deviceinfo", reports.deviceinfo},
        std::pair{"behaviorlog2", reports.behaviorlog2}}) {
    EXPECT_EQ(Send("POST", reports_base + name, text).first, SOUP_STATUS_OK) << name;
  }
  EXPECT_EQ(Send("GET", reports_base + "deviceinfo").first, SOUP_STATUS_METHOD_NOT_ALLOWED);
  const std::string events = Send("GET", base_ + "__events").second;
  // The line feed in the searched text fixes the record's end, so anything added after the report
  // would fail the test.
  EXPECT_NE(events.find("report: maccollect " + reports.maccollect + "\n"), std::string::npos)
      << events;
  EXPECT_NE(events.find("report: deviceinfo " + reports.deviceinfo + "\n"), std::string::npos);
  EXPECT_NE(events.find("report: behaviorlog2 " + reports.behaviorlog2 + "\n"), std::string::npos);
}

}  // namespace
