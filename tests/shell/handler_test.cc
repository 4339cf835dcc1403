// The browser client's list of browsers, its main browser and closing flag, and the quit
// and reopen paths of the application delegate, with stand-in browsers.
#include <glib-object.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <thread>

#include "include/cef_command_line.h"
#include "shell/root_window_controller.h"
#include "shell/simple_app_delegate.h"
#include "shell/simple_handler.h"
#include "tests/shell/fake_browser.h"
#include "tests/shell/fake_engine.h"
#include "tests/shell/platform_stubs.h"

namespace {

class HandlerTest : public testing::Test {
 protected:
  void SetUp() override {
    platform_stubs::Reset();
    handler_ = new SimpleHandler;
  }
  void TearDown() override {
    handler_ = nullptr;
    g_rwc = nullptr;
  }

  CefRefPtr<CefBrowser> Browser(int id) { return new FakeBrowser(id, &closes_); }

  // Creates browsers with these ids, in order, as the engine would report them.
  std::vector<CefRefPtr<CefBrowser>> Open(std::initializer_list<int> ids) {
    std::vector<CefRefPtr<CefBrowser>> out;
    for (int id : ids) {
      out.push_back(Browser(id));
      handler_->OnAfterCreated(out.back());
    }
    return out;
  }

  // The engine's side of closing a browser: the close request, then its end.
  void EngineCloses(CefRefPtr<CefBrowser> browser) {
    EXPECT_FALSE(handler_->DoClose(browser));
    handler_->OnBeforeClose(browser);
  }

  FakeEngine engine_;
  CloseLog closes_;
  CefRefPtr<SimpleHandler> handler_;
};

TEST_F(HandlerTest, FirstBrowserIsTheMainOnePopupsAreListedAndFocused) {
  EXPECT_FALSE(handler_->GetMainBrowser());
  auto browsers = Open({7, 8, 9});
  EXPECT_EQ(handler_->GetMainBrowser()->GetIdentifier(), 7);
  // The main browser stays where its window put it; each popup gets the focus.
  EXPECT_EQ(platform_stubs::FocusedBrowsers(), (std::vector<int>{8, 9}));

  // The list holds all three, in creation order: a quit closes them in that order.
  handler_->CloseAllBrowsers(false);
  EXPECT_EQ(closes_, (CloseLog{{7, false}, {8, false}, {9, false}}));
}

TEST_F(HandlerTest, OnlyTheMainBrowserSetsTheClosingFlag) {
  auto browsers = Open({1, 2});
  EngineCloses(browsers[1]);  // a popup closes itself
  EXPECT_FALSE(handler_->closing_);
  EXPECT_EQ(handler_->GetMainBrowser()->GetIdentifier(), 1);

  // A later quit still reaches the main browser.
  SimpleAppDelegate delegate;
  delegate.tryToTerminateApplication(nullptr);
  EXPECT_EQ(closes_, (CloseLog{{1, false}}));

  EXPECT_FALSE(handler_->DoClose(browsers[0]));
  EXPECT_TRUE(handler_->closing_);
}

TEST_F(HandlerTest, LoopEndsWithTheLastBrowserWhateverTheOrder) {
  // Each order in which the main browser and two popups may close.
  std::vector<int> order = {0, 1, 2};
  do {
    SCOPED_TRACE(testing::Message() << "order " << order[0] << order[1] << order[2]);
    platform_stubs::Reset();
    handler_ = nullptr;
    handler_ = new SimpleHandler;
    const int quits_before = engine_.quit_count();
    auto browsers = Open({10, 11, 12});

    for (size_t i = 0; i < order.size(); ++i) {
      EngineCloses(browsers[order[i]]);
      const bool main_closed =
          std::find(order.begin(), order.begin() + i + 1, 0) != order.begin() + i + 1;
      if (main_closed) {
        EXPECT_FALSE(handler_->GetMainBrowser()) << "the main browser has gone";
      } else {
        ASSERT_TRUE(handler_->GetMainBrowser());
        EXPECT_EQ(handler_->GetMainBrowser()->GetIdentifier(), 10);
      }
      const bool last = i + 1 == order.size();
      EXPECT_EQ(engine_.quit_count() - quits_before, last ? 1 : 0) << "after close " << i;
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(HandlerTest, CloseOfAnUnknownBrowserRemovesNothing) {
  auto browsers = Open({1, 2});
  handler_->OnBeforeClose(Browser(99));
  EXPECT_EQ(engine_.quit_count(), 0);
  handler_->CloseAllBrowsers(true);
  EXPECT_EQ(closes_, (CloseLog{{1, true}, {2, true}}));
}

TEST_F(HandlerTest, CloseAllBrowsersWithNoBrowserDoesNothing) {
  handler_->CloseAllBrowsers(false);
  SimpleAppDelegate delegate;
  delegate.tryToTerminateApplication(nullptr);  // a quit before the first browser is lost
  EXPECT_TRUE(closes_.empty());
  EXPECT_EQ(engine_.quit_count(), 0);
  EXPECT_FALSE(handler_->closing_);
}

TEST_F(HandlerTest, CloseAllBrowsersFromAnotherThreadMovesToTheUiThread) {
  auto browsers = Open({1, 2});
  SimpleHandler* raw = handler_.get();
  std::thread([raw] { raw->CloseAllBrowsers(true); }).join();
  EXPECT_TRUE(closes_.empty()) << "nothing is closed off the UI thread";
  ASSERT_EQ(engine_.PendingUiTasks(), 1u);

  // The posted task keeps the client alive on its own.
  handler_ = nullptr;
  ASSERT_EQ(SimpleHandler::GetInstance(), raw);
  EXPECT_EQ(engine_.RunPendingUiTasks(), 1);
  EXPECT_EQ(closes_, (CloseLog{{1, true}, {2, true}}));
}

TEST_F(HandlerTest, CloseAllBrowsersSurvivesABrowserThatClosesAtOnce) {
  // An engine may end a browser within CloseBrowser itself.
  class ClosingHost : public FakeHost {
   public:
    ClosingHost(FakeBrowser* b, CloseLog* log, std::function<void()> on_close)
        : FakeHost(b, log), on_close_(std::move(on_close)) {}
    void CloseBrowser(bool force) override {
      FakeHost::CloseBrowser(force);
      on_close_();
    }
    std::function<void()> on_close_;
  };
  class ClosingBrowser : public FakeBrowser {
   public:
    ClosingBrowser(int id, CloseLog* log, std::function<void(CefRefPtr<CefBrowser>)> on_close)
        : FakeBrowser(id, log),
          host_(new ClosingHost(this, log, [this, on_close] { on_close(this); })) {}
    CefRefPtr<CefBrowserHost> GetHost() override { return host_; }
    CefRefPtr<CefBrowserHost> host_;
  };
  auto close_now = [this](CefRefPtr<CefBrowser> b) { EngineCloses(b); };
  for (int id : {1, 2, 3})
    handler_->OnAfterCreated(new ClosingBrowser(id, &closes_, close_now));

  handler_->CloseAllBrowsers(false);
  EXPECT_EQ(closes_, (CloseLog{{1, false}, {2, false}, {3, false}}));
  EXPECT_TRUE(handler_->closing_);
  EXPECT_EQ(engine_.quit_count(), 1);
}

TEST_F(HandlerTest, QuitClosesEveryBrowserOnceAndNeverAgainWhileClosing) {
  auto browsers = Open({1, 2, 3});
  SimpleAppDelegate delegate;
  delegate.tryToTerminateApplication(nullptr);
  EXPECT_EQ(closes_, (CloseLog{{1, false}, {2, false}, {3, false}}));

  // The engine starts with the main browser; a second quit adds nothing.
  EXPECT_FALSE(handler_->DoClose(browsers[0]));
  closes_.clear();
  delegate.tryToTerminateApplication(nullptr);
  EXPECT_TRUE(closes_.empty());

  for (auto& b : browsers)
    handler_->OnBeforeClose(b);
  EXPECT_EQ(engine_.quit_count(), 1);
}

TEST_F(HandlerTest, QuitWithoutAClientDoesNothing) {
  handler_ = nullptr;
  ASSERT_EQ(SimpleHandler::GetInstance(), nullptr);
  SimpleAppDelegate delegate;
  delegate.tryToTerminateApplication(nullptr);
  EXPECT_TRUE(closes_.empty());
}

TEST_F(HandlerTest, InstanceIsClearedWhenTheLastReferenceGoes) {
  auto browsers = Open({1});
  EXPECT_EQ(SimpleHandler::GetInstance(), handler_.get());
  EngineCloses(browsers[0]);
  handler_ = nullptr;
  EXPECT_EQ(SimpleHandler::GetInstance(), nullptr);
}

TEST(ReopenTest, ShowsAHiddenMainWindowAndAlwaysAnswersYes) {
  platform_stubs::Reset();
  SimpleAppDelegate delegate;
  g_rwc = nullptr;
  EXPECT_TRUE(delegate.applicationShouldHandleReopen(nullptr, false));
  EXPECT_EQ(platform_stubs::show_window_calls, 0) << "no main window yet";

  RootWindowController rwc;
  ASSERT_EQ(g_rwc, &rwc);
  EXPECT_TRUE(delegate.applicationShouldHandleReopen(nullptr, false));
  EXPECT_EQ(platform_stubs::show_window_calls, 1) << "the hidden window comes back";
  EXPECT_TRUE(delegate.applicationShouldHandleReopen(nullptr, true));
  EXPECT_EQ(platform_stubs::show_window_calls, 1) << "a visible window is left alone";
  g_rwc = nullptr;
}

// The delegate's window is a reference of its own: it outlives its maker's reference and
// is let go when replaced and when the delegate goes.
TEST(DelegateWindowTest, HoldsItsWindowUntilReplacedOrGone) {
  GObject* objects[3];
  GWeakRef refs[3];
  for (int i = 0; i < 3; ++i) {
    objects[i] = static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr));
    g_weak_ref_init(&refs[i], objects[i]);
  }
  const auto window = [&](int i) { return reinterpret_cast<GtkWindow*>(objects[i]); };
  const auto alive = [&](int i) {
    gpointer object = g_weak_ref_get(&refs[i]);
    if (object)
      g_object_unref(object);
    return object != nullptr;
  };
  {
    SimpleAppDelegate delegate;
    EXPECT_EQ(delegate.window(), nullptr);
    delegate.setWindow(window(0));
    g_object_unref(objects[0]);
    EXPECT_TRUE(alive(0));
    EXPECT_EQ(delegate.window().get(), window(0));
    delegate.setWindow(window(0));  // the same window again keeps it
    EXPECT_TRUE(alive(0));
    delegate.setWindow(window(1));
    g_object_unref(objects[1]);
    EXPECT_FALSE(alive(0));
    // The getter's reference is the caller's own: it outlasts a replacement.
    GtkWindowRef held = delegate.window();
    EXPECT_EQ(held.get(), window(1));
    delegate.setWindow(nullptr);
    EXPECT_TRUE(alive(1));
    held.reset();
    EXPECT_FALSE(alive(1));
    delegate.setWindow(window(2));
    g_object_unref(objects[2]);
    EXPECT_TRUE(alive(2));
  }
  EXPECT_FALSE(alive(2)) << "the delegate lets its window go when it goes";
  for (GWeakRef& ref : refs)
    g_weak_ref_clear(&ref);
}

TEST(HandlerDeathTest, ContractChecks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FakeEngine engine;
  CloseLog closes;
  CefRefPtr<SimpleHandler> handler(new SimpleHandler);
  EXPECT_DEATH(new SimpleHandler, "Check failed: !g_instance\\.");

  CefRefPtr<CefBrowser> browser(new FakeBrowser(1, &closes));
  CefWindowInfo window_info;
  CefRefPtr<CefClient> client;
  CefBrowserSettings settings;
  CefRefPtr<CefDictionaryValue> extra;
  const std::pair<const char*, std::function<void()>> off_ui_thread[] = {
      {"OnAfterCreated", [&] { handler->OnAfterCreated(browser); }},
      {"DoClose", [&] { handler->DoClose(browser); }},
      {"OnBeforeClose", [&] { handler->OnBeforeClose(browser); }},
      {"OnBeforePopup",
       [&] {
         handler->OnBeforePopup(browser, nullptr, "", "", WOD_NEW_POPUP, false, {}, window_info,
                                client, settings, extra, nullptr);
       }},
  };
  for (const auto& [name, call] : off_ui_thread) {
    SCOPED_TRACE(name);
    EXPECT_DEATH(std::thread(call).join(), "Check failed: CefCurrentlyOn\\(TID_UI\\)\\.");
  }
}

TEST(ChromeRuntimeTest, FollowsTheGlobalCommandLineAndIsWorkedOutOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The answer is kept for the life of the process, so each case runs in its own.
  for (const bool with_switch : {false, true}) {
    auto check = [with_switch] {
      CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
      const char* argv[] = {"Velmora", with_switch ? "--enable-chrome-runtime" : "--other"};
      command_line->InitFromArgv(2, argv);
      cef_internal::SetGlobalCommandLine(command_line);
      const bool first = SimpleHandler::IsChromeRuntimeEnabled();
      // A later change of the command line no longer matters.
      cef_internal::SetGlobalCommandLine(CefCommandLine::CreateCommandLine());
      const bool later = SimpleHandler::IsChromeRuntimeEnabled();
      std::exit(first == with_switch && later == first ? 0 : 1);
    };
    EXPECT_EXIT(check(), testing::ExitedWithCode(0), "")
        << (with_switch ? "with" : "without") << " the switch";
  }
}

}  // namespace
