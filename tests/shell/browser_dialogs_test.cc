// The client's script dialogs and download announcements, with stand-in alerts: what the
// user is shown, what the page gets back, and which windows close.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/simple_handler.h"
#include "tests/shell/fake_engine.h"
#include "tests/shell/platform_stubs.h"
#include "tests/support/stand_in_browser.h"

namespace {

using Buttons = std::vector<std::string>;

// Stands for the browser a download belongs to. Whether it is a popup and whether it has a
// document are fixed at construction, and the download test varies both to see which window
// closes.
class Browser : public velmora_test::StandInBrowser {
 public:
  Browser(int id, bool popup, bool document)
      : StandInBrowser(id), popup_(popup), document_(document) {}
  bool IsPopup() override { return popup_; }
  bool HasDocument() override { return document_; }

 private:
  bool popup_;
  bool document_;
  IMPLEMENT_REFCOUNTING(Browser);
};

class Answer : public CefJSDialogCallback {
 public:
  void Continue(bool success, const CefString& input) override {
    // success_ is still empty on the first reply, so a second Continue fails the test without
    // stopping it. The optional also lets a test tell no reply apart from a refusal, which is a
    // stored false.
    EXPECT_FALSE(success_.has_value()) << "answered twice";
    success_ = success;
    input_ = input.ToString();
  }
  std::optional<bool> success_;
  std::string input_;

 private:
  IMPLEMENT_REFCOUNTING(Answer);
};

class Item : public CefDownloadItem {
 public:
  // kInterrupted has no query of its own: it shows as a valid item that is neither in progress,
  // complete nor cancelled.
  enum State { kRunning, kDone, kCancelled, kInterrupted };
  explicit Item(State state) : state_(state) {}
  bool IsValid() override { return true; }
  bool IsInProgress() override { return state_ == kRunning; }
  bool IsComplete() override { return state_ == kDone; }
  bool IsCanceled() override { return state_ == kCancelled; }
  int64_t GetCurrentSpeed() override { return 0; }
  int GetPercentComplete() override { return 0; }
  int64_t GetTotalBytes() override { return 0; }
  int64_t GetReceivedBytes() override { return 0; }
  CefString GetFullPath() override { return ""; }
  uint32_t GetId() override { return 1; }
  CefString GetURL() override { return ""; }
  CefString GetOriginalUrl() override { return ""; }
  CefString GetSuggestedFileName() override { return ""; }
  CefString GetContentDisposition() override { return ""; }
  CefString GetMimeType() override { return ""; }

 private:
  State state_;
  IMPLEMENT_REFCOUNTING(Item);
};

class BrowserDialogsTest : public testing::Test {
 protected:
  // The stubs keep their records outside the fixture, so they are cleared before each test.
  // TearDown must drop the handler, because making a SimpleHandler while another is alive fails a
  // check.
  void SetUp() override {
    platform_stubs::Reset();
    handler_ = new SimpleHandler;
  }
  void TearDown() override { handler_ = nullptr; }

  // Declared ahead of handler_ so that the engine is installed before the handler is made and
  // removed only after the fixture's reference to it is gone.
  FakeEngine engine_;
  CefRefPtr<SimpleHandler> handler_;
};

TEST_F(BrowserDialogsTest, AlertAndConfirmAreTheClientsAlertsAndAnswerThePage) {
  struct Case {
    cef_jsdialog_type_t type;
    int clicked;  // button index the user clicks; -1 closes the alert otherwise
    Buttons buttons;
    // A closed alert (-1) still answers true, since an alert has nothing to refuse. A confirm
    // answers true only for button 0, so closing it counts the same as cancelling.
    bool page_gets;
  } cases[] = {
      {JSDIALOGTYPE_ALERT, 0, {"确认"}, true},
      {JSDIALOGTYPE_ALERT, -1, {"确认"}, true},
      {JSDIALOGTYPE_CONFIRM, 0, {"确定", "取消"}, true},
      {JSDIALOGTYPE_CONFIRM, 1, {"确定", "取消"}, false},
      {JSDIALOGTYPE_CONFIRM, -1, {"确定", "取消"}, false},
  };
  for (const Case& c : cases) {
    platform_stubs::Reset();
    platform_stubs::alert_answer = c.clicked;
    CefRefPtr<Answer> answer = new Answer;
    bool suppress = false;
    EXPECT_TRUE(handler_->OnJSDialog(new Browser(1, false, true), "http://bank.example/", c.type,
                                     "转账已提交 <ok>", "", answer, suppress));
    ASSERT_EQ(platform_stubs::Alerts().size(), 1u);
    const platform_stubs::Alert& shown = platform_stubs::Alerts()[0];
    EXPECT_EQ(shown.message, "信息");
    EXPECT_EQ(shown.informative, "转账已提交 <ok>");
    EXPECT_EQ(shown.buttons, c.buttons);
    // An empty optional must stop the test here, because the next line dereferences it.
    ASSERT_TRUE(answer->success_.has_value());
    EXPECT_EQ(*answer->success_, c.page_gets) << c.type << " " << c.clicked;
    EXPECT_EQ(answer->input_, "");
  }
}

TEST_F(BrowserDialogsTest, PromptIsLeftToTheEngine) {
  CefRefPtr<Answer> answer = new Answer;
  bool suppress = false;
  // Returning false tells the engine to show its own dialog and answer the callback itself, so the
  // handler must leave both the callback and suppress untouched.
  EXPECT_FALSE(handler_->OnJSDialog(new Browser(1, false, true), "", JSDIALOGTYPE_PROMPT, "name?",
                                    "x", answer, suppress));
  EXPECT_TRUE(platform_stubs::Alerts().empty());
  EXPECT_FALSE(answer->success_.has_value());
  EXPECT_FALSE(suppress);
}

TEST_F(BrowserDialogsTest, FinishedDownloadsAreAnnouncedAndDownloadOnlyPopupsClose) {
  struct Case {
    const char* what;
    bool popup;
    bool document;
    Item::State state;
    // A window closes only if it is a popup without a document and its download is done or
    // cancelled; the announcement depends on done alone. So a cancelled download in a blank popup
    // closes window 5 silently, while an interrupted one leaves it open.
    bool closes;
    bool announced;
  } cases[] = {
      {"main browser, done", false, false, Item::kDone, false, true},
      {"blank popup, done", true, false, Item::kDone, true, true},
      {"popup with a page, done", true, true, Item::kDone, false, true},
      {"blank popup, cancelled", true, false, Item::kCancelled, true, false},
      {"main browser, cancelled", false, true, Item::kCancelled, false, false},
      {"blank popup, interrupted", true, false, Item::kInterrupted, false, false},
      {"blank popup, running", true, false, Item::kRunning, false, false},
  };
  for (const Case& c : cases) {
    platform_stubs::Reset();
    handler_->OnDownloadUpdated(new Browser(5, c.popup, c.document), new Item(c.state), nullptr);
    EXPECT_EQ(platform_stubs::ClosedWindows(), c.closes ? std::vector<int>{5} : std::vector<int>{})
        << c.what;
    ASSERT_EQ(platform_stubs::Alerts().size(), c.announced ? 1u : 0u) << c.what;
    if (c.announced) {
      EXPECT_EQ(platform_stubs::Alerts()[0].message, "信息");
      EXPECT_EQ(platform_stubs::Alerts()[0].informative, "下载完成");
      EXPECT_EQ(platform_stubs::Alerts()[0].buttons, Buttons{"确定"});
    }
  }
}

}  // namespace
