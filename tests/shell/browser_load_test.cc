// The client's load and console callbacks with stand-in browsers: which zoom a load start
// sets, when a failed load gets the error page, and which console line opens the
// assistant window.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "shell/root_window_controller.h"
#include "shell/simple_handler.h"
#include "tests/config/temp_dir.h"
#include "tests/shell/fake_browser.h"
#include "tests/shell/fake_engine.h"
#include "tests/shell/platform_stubs.h"

namespace {

// LoadURL only records the address, and GetURL keeps returning the one given at construction, so a
// test can count what the handler loaded without the frame changing under it.
class Frame : public CefFrame {
 public:
  Frame(std::string url, bool main) : url_(std::move(url)), main_(main) {}
  std::vector<std::string> loaded;

  void LoadURL(const CefString& url) override { loaded.push_back(url.ToString()); }
  CefString GetURL() override { return url_; }
  bool IsMain() override { return main_; }
  bool IsValid() override { return true; }
  void Undo() override {}
  void Redo() override {}
  void Cut() override {}
  void Copy() override {}
  void Paste() override {}
  void SelectAll() override {}
  void LoadRequest(CefRefPtr<CefRequest>) override {}
  void ExecuteJavaScript(const CefString&, const CefString&, int) override {}
  bool IsFocused() override { return main_; }
  CefString GetName() override { return ""; }
  int64_t GetIdentifier() override { return main_ ? 1 : 2; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }
  void SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage>) override {}

 private:
  std::string url_;
  bool main_;
  IMPLEMENT_REFCOUNTING(Frame);
};

// A host that keeps the zoom levels it was given.
class ZoomHost : public FakeHost {
 public:
  ZoomHost(FakeBrowser* browser, CloseLog* log) : FakeHost(browser, log) {}
  void SetZoomLevel(double level) override { levels.push_back(level); }
  std::vector<double> levels;
};

// GetHost is overridden because the base class makes a plain FakeHost, which drops zoom levels,
// and keeps it private. This host_ is a separate member that callers get instead.
class PageBrowser : public FakeBrowser {
 public:
  PageBrowser(const std::string& url, CloseLog* log)
      : FakeBrowser(1, log), host_(new ZoomHost(this, log)), main_(new Frame(url, true)) {}
  CefRefPtr<CefBrowserHost> GetHost() override { return host_; }
  CefRefPtr<CefFrame> GetMainFrame() override { return main_; }
  CefRefPtr<ZoomHost> host_;
  CefRefPtr<Frame> main_;
};

class BrowserLoadTest : public testing::Test {
 protected:
  // The variable is set before the handler and the controller are made, so the test's own folder
  // is in place from the start.
  void SetUp() override {
    platform_stubs::Reset();
    setenv("VELMORA_RESOURCES", resources_.path().c_str(), 1);
    handler_ = new SimpleHandler;
    rwc_ = std::make_unique<RootWindowController>();
  }
  void TearDown() override {
    handler_ = nullptr;
    rwc_.reset();
    // The controller's constructor points g_rwc at itself, so the pointer is cleared here to keep
    // a later test from following it to a destroyed object.
    g_rwc = nullptr;
    unsetenv("VELMORA_RESOURCES");
  }

  // The settings database of the test's Resources folder, holding only "scaleindex".
  void StoreScaleindex(const std::string& value) {
    sqlite3* db = nullptr;
    // A failed ASSERT leaves only this helper, not the calling test, which would go on with no new
    // setting stored.
    ASSERT_EQ(sqlite3_open(resources_.File("Rovel.db").c_str(), &db), SQLITE_OK);
    // Creating the table only if missing and emptying it first allows repeated calls in one test:
    // the second value replaces the first instead of adding a row.
    const std::string sql =
        "CREATE TABLE IF NOT EXISTS flag1 (id INTEGER PRIMARY KEY, name TEXT, type TEXT);"
        "DELETE FROM flag1; INSERT INTO flag1 (name, type) VALUES ('scaleindex', '" + value +
        "');";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  TempDir resources_;

  FakeEngine engine_;
  CloseLog closes_;
  CefRefPtr<SimpleHandler> handler_;
  std::unique_ptr<RootWindowController> rwc_;
};

TEST_F(BrowserLoadTest, EveryLoadStartReadsTheStoredZoomAfreshExceptOnLocalPages) {
  CefRefPtr<PageBrowser> bank = new PageBrowser("https://bank.example/home", &closes_);
  CefRefPtr<Frame> inner = new Frame("browser://local/index.html", false);
  StoreScaleindex("125");
  handler_->OnLoadStart(bank, bank->main_, TT_EXPLICIT);
  // An inner frame's own address does not count: the page keeps its zoom.
  handler_->OnLoadStart(bank, inner, TT_EXPLICIT);
  StoreScaleindex("50");
  handler_->OnLoadStart(bank, bank->main_, TT_EXPLICIT);
  // The level is (stored - 100) / 25: 125 gives 1.0 and 50 gives -2.0. The middle 1.0 comes from
  // the inner frame's load, which would have been 0.0 had its own local address counted.
  EXPECT_EQ(bank->host_->levels, (std::vector<double>{1.0, 1.0, -2.0}));

  CefRefPtr<PageBrowser> local = new PageBrowser("browser://local/index.html", &closes_);
  handler_->OnLoadStart(local, local->main_, TT_EXPLICIT);
  // The stored value is still 50, so 0.0 rather than -2.0 shows that a local page ignores it, and
  // that the level is set explicitly instead of being left alone.
  EXPECT_EQ(local->host_->levels, (std::vector<double>{0.0}));
}

TEST_F(BrowserLoadTest, FailedLoadsGetTheErrorPageUnlessAbortedOrHandedToAMusicPlayer) {
  struct Case {
    cef_errorcode_t code;
    const char* frame_url;
    bool error_page;
  } cases[] = {
      {ERR_NAME_NOT_RESOLVED, "https://bank.example/", true},
      {ERR_CONNECTION_REFUSED, "spotify:track:1", true},
      {ERR_ABORTED, "https://bank.example/", false},
      {ERR_UNKNOWN_URL_SCHEME, "spotify:track:1", false},
      {ERR_UNKNOWN_URL_SCHEME, "https://bank.example/", true},
  };
  for (const Case& c : cases) {
    CefRefPtr<Frame> frame = new Frame(c.frame_url, false);
    // The failed address is the same in each case while the frame's own address varies, so the
    // fourth case shows that the music player exception looks at the frame. The frame is not a
    // main one and still gets the error page itself.
    handler_->OnLoadError(new FakeBrowser(1, &closes_), frame, c.code, "ERR_X",
                          "https://bank.example/<b>");
    ASSERT_EQ(frame->loaded.size(), c.error_page ? 1u : 0u) << c.code << " " << c.frame_url;
    if (c.error_page) {
      EXPECT_TRUE(frame->loaded[0].starts_with("data:text/html;base64,")) << frame->loaded[0];
    }
  }
}

// The match is case-sensitive and needs the name, spelled showassitant, followed by "is not
// defined"; the text before it may be missing. The last case has the name without that phrase and
// opens nothing.
TEST_F(BrowserLoadTest, OnlyTheExactReferenceErrorOpensTheAssistantOnItsCheckTab) {
  struct Case {
    const char* message;
    bool opens;
  } cases[] = {
      {"Uncaught ReferenceError: showassitant is not defined", true},
      {"showassitant is not defined", true},
      {"Uncaught ReferenceError: Showassitant is not defined", false},
      {"Uncaught ReferenceError: showassistant is not defined", false},
      {"ReferenceError: Can't find variable: showassitant", false},
  };
  for (const Case& c : cases) {
    platform_stubs::ChildWindowRequests().clear();
    // The result is true whether or not a window opens, which tells the engine to keep the message
    // out of its own console output.
    EXPECT_TRUE(handler_->OnConsoleMessage(new FakeBrowser(1, &closes_), LOGSEVERITY_VERBOSE,
                                           c.message, "https://bank.example/", 3));
    EXPECT_EQ(platform_stubs::ChildWindowRequests(),
              c.opens ? std::vector<int>{1} : std::vector<int>{})
        << c.message;
  }
}

}  // namespace
