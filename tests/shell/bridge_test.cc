// The browser half of the pages' bridge: which messages run which command, and when a
// "getdb" answer carrying the settings snapshot goes back.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "assistant/settings_snapshot.h"
#include "include/cef_frame.h"
#include "shell/root_window_controller.h"
#include "shell/simple_handler.h"
#include "tests/shell/fake_engine.h"
#include "tests/shell/platform_stubs.h"

namespace {

// Keeps the scripts and messages that the handler directs at a frame, so the tests can compare
// them in order. The other overrides give fixed answers that make it look like a valid, focused
// main frame.
class RecordingFrame : public CefFrame {
 public:
  // Holding a reference to the message lets a test check by pointer that the very same object was
  // sent back.
  struct Sent {
    CefProcessId target;
    CefRefPtr<CefProcessMessage> message;
  };
  std::vector<std::string> scripts;
  std::vector<Sent> sent;

  void ExecuteJavaScript(const CefString& code, const CefString& url, int line) override {
    EXPECT_EQ(url.ToString(), "");
    EXPECT_EQ(line, 0);
    scripts.push_back(code.ToString());
  }
  void SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    sent.push_back({target, message});
  }

  bool IsValid() override { return true; }
  void Undo() override {}
  void Redo() override {}
  void Cut() override {}
  void Copy() override {}
  void Paste() override {}
  void SelectAll() override {}
  void LoadRequest(CefRefPtr<CefRequest>) override {}
  void LoadURL(const CefString&) override {}
  bool IsMain() override { return true; }
  bool IsFocused() override { return true; }
  CefString GetName() override { return ""; }
  int64_t GetIdentifier() override { return 1; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefString GetURL() override { return "https://bank.example/#/login"; }
  CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }

 private:
  IMPLEMENT_REFCOUNTING(RecordingFrame);
};

using Arg = std::variant<std::string, int>;

// The type held by each Arg picks SetString or SetInt, so a case can send an int where the handler
// expects text.
CefRefPtr<CefProcessMessage> Message(const std::string& name, const std::vector<Arg>& args) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  for (size_t i = 0; i < args.size(); ++i) {
    if (const auto* s = std::get_if<std::string>(&args[i]))
      list->SetString(i, *s);
    else
      list->SetInt(i, std::get<int>(args[i]));
  }
  return message;
}

// Repeats the popup script in full, so that changing one character of it in the shell fails the
// tests. The text before the URL is 389 characters long, an offset the popup test also checks.
std::string OpenWindowScript(const std::string& url) {
  return "function openwindow(url, name, iw, ih){\nvar url;\nvar name;\n"
         "var itop = (window.screen.availHeight - 30 - ih)/2;\n"
         "var ileft = (window.screen.availWidth - 10 - iw)/2;\n"
         " window.open(url, name, 'height=' + ih + ',innerHeight=' + ih + ',width=' + iw + "
         "',innerWidth=' + iw + ',top=' + itop + ',left=' + ileft + ',titlebar=0,status=no,"
         "toolbar=no,menubar=no,location=no,resizable=no');\n}\nopenwindow('" +
         url + "', '_blank', 800, 580);";
}

class BridgeTest : public testing::Test {
 protected:
  void SetUp() override {
    platform_stubs::Reset();
    // A settings database of the shipped shape, in a Resources folder of this test's own.
    dir_ =
        std::filesystem::temp_directory_path() / ("velmora-bridge-" + std::to_string(::getpid()));
    // The folder name varies only with the process id, so tests in one process share it. CREATE
    // TABLE would fail on a database left by an earlier test, which is why TearDown must remove
    // the folder.
    std::filesystem::create_directories(dir_);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "Rovel.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE flag1 (id INTEGER PRIMARY KEY, name TEXT, type TEXT);"
                           "INSERT INTO flag1 (name, type) VALUES ('close', '1'),"
                           " ('scaleindex', '125'), ('update_time', '2026-12-01 \"09:30\"');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    setenv("VELMORA_RESOURCES", dir_.c_str(), 1);
    handler_ = new SimpleHandler;
  }
  void TearDown() override {
    handler_ = nullptr;
    // Tests that need a RootWindowController create it locally, so it is gone by now and the
    // global must not keep pointing at it.
    g_rwc = nullptr;
    unsetenv("VELMORA_RESOURCES");
    std::filesystem::remove_all(dir_);
  }

  struct Outcome {
    bool result;
    std::vector<int> child_windows;
    bool update_checked;
  };

  // Hands the message to the handler as if it came from the renderer. An update check shows only
  // as text on standard output, so the output is captured around the call. The child window
  // requests are copied from the stubs' shared list, so a test making several deliveries must
  // clear it when requests could carry over.
  Outcome Deliver(CefRefPtr<CefProcessMessage> message) {
    testing::internal::CaptureStdout();
    const bool result = handler_->OnProcessMessageReceived(nullptr, frame_, PID_RENDERER, message);
    const std::string out = testing::internal::GetCapturedStdout();
    return {result, platform_stubs::ChildWindowRequests(),
            out.find("checkUpdateNow") != std::string::npos};
  }

  std::filesystem::path dir_;
  // Declared before the handler and the frame, so it is destroyed after them.
  FakeEngine engine_;
  CefRefPtr<SimpleHandler> handler_;
  CefRefPtr<RecordingFrame> frame_ = new RecordingFrame;
};

// Each row must give exactly the listed effects. For showassitant the second argument picks the
// window: exactly "0" gives 1, and the other texts tried, even " 0", give 4; showsettings ignores
// its text and gives 2. Two string arguments are required, and the result is false even for
// commands that run.
TEST_F(BridgeTest, CallcCommandsAndEverythingThatIsIgnored) {
  RootWindowController rwc;
  struct Case {
    const char* name;
    std::vector<Arg> args;
    std::vector<int> child_windows;
    bool update_checked;
  };
  const Case cases[] = {
      {"callc", {"showassitant", "0"}, {1}, false},
      {"callc", {"showassitant", "1"}, {4}, false},
      {"callc", {"showassitant", ""}, {4}, false},
      {"callc", {"showassitant", " 0"}, {4}, false},
      {"callc", {"showsettings", "anything"}, {2}, false},
      {"callc", {"checkupdate", ""}, {}, true},
      // Commands are compared exactly.
      {"callc", {"Showassitant", "0"}, {}, false},
      {"callc", {"showassitan", "0"}, {}, false},
      {"callc", {"showassitantt", "0"}, {}, false},
      {"callc", {"getdb", ""}, {}, false},
      // Wrong argument counts or types.
      {"callc", {"showsettings", "", ""}, {}, false},
      {"callc", {"showsettings"}, {}, false},
      {"callc", {"showsettings", 1}, {}, false},
      {"callc", {}, {}, false},
      {"asyncallc", {"showsettings", ""}, {}, false},
      {"asyncallc", {"getdb", 0}, {}, false},
      {"CALLC", {"showsettings", ""}, {}, false},
      {"cmd_cache_res", {"res/a.png"}, {}, false},
      {"cmd_cache_res", {7}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " with " << c.args.size() << " arguments");
    // Cleared for each case so that a window requested by one row isn't counted for the next.
    platform_stubs::ChildWindowRequests().clear();
    const Outcome outcome = Deliver(Message(c.name, c.args));
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(outcome.child_windows, c.child_windows);
    EXPECT_EQ(outcome.update_checked, c.update_checked);
  }
  EXPECT_TRUE(frame_->scripts.empty());
  EXPECT_TRUE(frame_->sent.empty());
}

TEST_F(BridgeTest, GetdbAnswersWithTheSettingsSnapshot) {
  RootWindowController rwc;
  const Outcome outcome = Deliver(Message("asyncallc", {"getdb", "ignored"}));
  // Unlike the callc commands, an answered getdb returns true. Its second argument is ignored but
  // must be a string: the table above sends an int there and gets no reply.
  EXPECT_TRUE(outcome.result);
  ASSERT_EQ(frame_->sent.size(), 1u);
  EXPECT_EQ(frame_->sent[0].target, PID_RENDERER);
  CefRefPtr<CefProcessMessage> reply = frame_->sent[0].message;
  EXPECT_EQ(reply->GetName().ToString(), "getdb");
  CefRefPtr<CefListValue> args = reply->GetArgumentList();
  ASSERT_EQ(args->GetSize(), 1u);
  ASSERT_EQ(args->GetType(0), VTYPE_STRING);
  const std::string snapshot = args->GetString(0).ToString();
  // The reply is the same text a direct call gives; the two searches make sure that it came from
  // this test's database, where scaleindex is 125.
  EXPECT_EQ(snapshot, getdbcef());
  EXPECT_NE(snapshot.find("\"scaleindex\""), std::string::npos) << snapshot;
  EXPECT_NE(snapshot.find("\"125\""), std::string::npos) << snapshot;
}

TEST_F(BridgeTest, NothingHappensWithoutTheMainWindowOrItsAssistant) {
  for (const bool with_window : {false, true}) {
    SCOPED_TRACE(with_window ? "main window without assistant window" : "no main window");
    platform_stubs::Reset();
    platform_stubs::with_assistant = false;
    std::unique_ptr<RootWindowController> rwc;
    if (with_window)
      rwc = std::make_unique<RootWindowController>();
    else
      g_rwc = nullptr;
    EXPECT_FALSE(Deliver(Message("asyncallc", {"getdb", ""})).result);
    EXPECT_FALSE(Deliver(Message("callc", {"checkupdate", ""})).update_checked);
    // Settings need only the main window, so window 2 is still requested when the assistant is
    // absent, while getdb and checkupdate do nothing in either round.
    EXPECT_EQ(Deliver(Message("callc", {"showsettings", ""})).child_windows,
              with_window ? std::vector<int>{2} : std::vector<int>{});
    EXPECT_TRUE(frame_->sent.empty());
    // Cleared before rwc goes out of scope, so the global isn't left pointing at a destroyed
    // object.
    g_rwc = nullptr;
  }
}

// No RootWindowController is created here, so opening these popups must not depend on the main
// window.
TEST_F(BridgeTest, CmdMessagesOpenTheirPageInAPopup) {
  EXPECT_FALSE(Deliver(Message("cmd_upload_log_files", {})).result);
  ASSERT_EQ(frame_->scripts.size(), 1u);
  EXPECT_EQ(frame_->scripts[0], OpenWindowScript("browser://local/upload.html"));
  EXPECT_TRUE(frame_->sent.empty());

  // The ad message goes back to the renderer as it came, arguments and all.
  CefRefPtr<CefProcessMessage> ads = Message("cmd_popup_ads", {"a", 2});
  EXPECT_FALSE(Deliver(ads).result);
  ASSERT_EQ(frame_->scripts.size(), 2u);
  EXPECT_EQ(frame_->scripts[1], OpenWindowScript("browser://local/ad.html"));
  ASSERT_EQ(frame_->sent.size(), 1u);
  EXPECT_EQ(frame_->sent[0].target, PID_RENDERER);
  EXPECT_EQ(frame_->sent[0].message.get(), ads.get());
  EXPECT_EQ(ads->GetArgumentList()->GetSize(), 2u);

  // The function text before the address is exactly as pages expect it.
  const std::string script = frame_->scripts[1];
  EXPECT_EQ(script.find("browser://local/ad.html"), 389u);
  EXPECT_EQ(script.substr(389), "browser://local/ad.html', '_blank', 800, 580);");
}

}  // namespace
