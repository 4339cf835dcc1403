// The engine module with real WebKit browsers in GTK windows (needs a display).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/wrapper/cef_library_loader.h"
#include "tests/engine/test_client.h"
#include "tests/engine/window_test_support.h"

namespace {

CefRefPtr<TestApp> g_app;

class BrowserWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(cef_internal::LoadEngineModule(ENGINE_MODULE_PATH, &module_));
    g_app = new TestApp();
    static char arg0[] = "browser_window_test";
    static char* argv[] = {arg0, nullptr};
    CefMainArgs args(1, argv);
    CefSettings settings;
    settings.no_sandbox = 1;
    settings.product_version = "Chrome/91.0.4472.101 Test/1.0";
    ASSERT_TRUE(CefInitialize(args, settings, g_app.get(), nullptr));
  }
  static void TearDownTestSuite() {
    CefShutdown();
    g_app = nullptr;
  }

  // A shown top-level window that holds a browser on url, as the application's main
  // window does.
  CefRefPtr<CefBrowser> CreateInWindow(const std::string& url, GtkWidget** window_out = nullptr) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_widget_show(window);
    if (window_out)
      *window_out = window;
    CefWindowInfo info;
    info.SetAsChild(window, CefRect(0, 0, 400, 300));
    return CefBrowserHost::CreateBrowserSync(info, client_, url, CefBrowserSettings(), nullptr,
                                             nullptr);
  }

  void TearDown() override {
    if (HasFailure()) {
      for (const std::string& e : client_->events)
        std::fprintf(stderr, "event: %s\n", e.c_str());
    }
  }

  static void* module_;
  CefRefPtr<TestClient> client_ = new TestClient();
};

void* BrowserWindowTest::module_ = nullptr;

TEST_F(BrowserWindowTest, BrowserInWindowLoadsThenClosesItsWindowAndEndsTheLoop) {
  EXPECT_TRUE(g_app->context_initialized_on_ui);
  GtkWidget* window = nullptr;
  CefRefPtr<CefBrowser> browser = CreateInWindow(DataUrl("<title>T1</title><p>hi"), &window);
  ASSERT_TRUE(browser);
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
  EXPECT_FALSE(browser->IsPopup());
  EXPECT_TRUE(browser->GetMainFrame()->IsMain());
  EXPECT_EQ(browser->GetHost()->GetWindowHandle(),
            client_->browsers.at(0)->GetHost()->GetWindowHandle());
  ASSERT_TRUE(RunUntil([&] { return client_->loads_ended > 0 && client_->Saw("title T1"); }));
  browser->GetHost()->CloseBrowser(false);
  ASSERT_TRUE(RunMessageLoopFor(20));
  std::string id = std::to_string(browser->GetIdentifier());
  EXPECT_TRUE(client_->Saw("created"));  // on the UI thread, not a popup
  EXPECT_TRUE(client_->SawPrefix("load-start data:text/html"));
  EXPECT_EQ(client_->Count("before-close " + id), 1);
  // The client was asked before the browser went, and the browser's window went with it.
  auto do_close = std::find(client_->events.begin(), client_->events.end(), "do-close " + id);
  auto before_close =
      std::find(client_->events.begin(), client_->events.end(), "before-close " + id);
  EXPECT_LT(do_close, before_close);
  EXPECT_EQ(window, nullptr);
  EXPECT_FALSE(browser->GetMainFrame());
}

TEST_F(BrowserWindowTest, PopupsBecomeBrowsersOfTheSameClientAndForcedCloseEndsAll) {
  CefRefPtr<CefBrowser> main = CreateInWindow(DataUrl(
      "<script>window.open('about:blank', 'one'); window.open('about:blank', 'two');</script>"));
  ASSERT_TRUE(main);
  ASSERT_TRUE(RunUntil([&] { return client_->browsers.size() == 3; }));
  EXPECT_EQ(client_->Count("created popup"), 2);
  std::vector<int> ids;
  for (const auto& browser : client_->browsers) {
    EXPECT_EQ(browser->IsPopup(), !browser->IsSame(main));
    EXPECT_EQ(browser->GetHost()->GetClient().get(), static_cast<CefClient*>(client_.get()));
    ids.push_back(browser->GetIdentifier());
  }
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  EXPECT_NE(ids[0], ids[2]);
  // A popup lives in a window of its own.
  GtkWidget* popup_view =
      static_cast<GtkWidget*>(client_->browsers[1]->GetHost()->GetWindowHandle());
  GtkWidget* main_view = static_cast<GtkWidget*>(main->GetHost()->GetWindowHandle());
  EXPECT_NE(gtk_widget_get_toplevel(popup_view), gtk_widget_get_toplevel(main_view));

  g_object_add_weak_pointer(G_OBJECT(popup_view), reinterpret_cast<gpointer*>(&popup_view));

  for (const auto& browser : std::vector<CefRefPtr<CefBrowser>>(client_->browsers))
    browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(RunMessageLoopFor(20));
  for (int id : ids)
    EXPECT_EQ(client_->Count("before-close " + std::to_string(id)), 1) << id;
  // Once closed and released, the popup's view is gone too.
  client_->browsers.clear();
  EXPECT_TRUE(RunUntil([&] { return popup_view == nullptr; }, 5));
}

TEST_F(BrowserWindowTest, PopupClosingItselfLeavesTheOpener) {
  CefRefPtr<CefBrowser> main =
      CreateInWindow(DataUrl("<script>var w = window.open('about:blank');"
                             "setTimeout(function() { w.close(); }, 200);</script>"));
  ASSERT_TRUE(RunUntil([&] { return client_->SawPrefix("before-close"); }));
  ASSERT_EQ(client_->browsers.size(), 1u);
  EXPECT_TRUE(client_->browsers[0]->IsSame(main));
  main->GetHost()->CloseBrowser(false);
  ASSERT_TRUE(RunMessageLoopFor(20));
}

TEST_F(BrowserWindowTest, PopupRefusedByClientIsNeverCreated) {
  client_->block_popups = true;
  // The page goes on once window.open has returned, after the client's answer.
  CefRefPtr<CefBrowser> main = CreateInWindow(
      DataUrl("<script>window.open('about:blank'); document.title = 'asked';</script>"));
  ASSERT_TRUE(WaitFor("the popup request", [&] { return client_->SawPrefix("popup-request"); }));
  ASSERT_TRUE(WaitFor("the page going on after window.open (title \"asked\")",
                      [&] { return client_->Saw("title asked"); }));
  EXPECT_EQ(client_->browsers.size(), 1u);
  EXPECT_FALSE(client_->Saw("created popup"));
  main->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(RunMessageLoopFor(20));
}

// A page the user has touched may refuse an unforced close through beforeunload; a forced
// close does not ask it.
//
// WebKit gives a page 50 ms to answer a close and closes it when no answer came by then,
// without its question or after it, whatever the answer; a busy machine sometimes misses
// that time. Such a close is no fault of ours: the test starts again with a new page, a
// few times at most. A page that is never asked, or whose refusal never holds, fails
// every time.
TEST_F(BrowserWindowTest, BeforeUnloadRefusesUnforcedCloseButNotForcedClose) {
  CefRefPtr<CefBrowser> main;
  int asked_but_closed = 0;
  for (int attempt = 1; attempt <= 5 && !main; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    client_->events.clear();
    client_->loads_ended = 0;
    client_->leave_page = true;
    CefRefPtr<CefBrowser> page = CreateInWindow(DataUrl(
        "<body style='margin:0;height:300px'><script>"
        "addEventListener('beforeunload', function(e) { e.preventDefault(); e.returnValue = 'x'; });"
        "addEventListener('mousedown', function() { document.title = 'touched'; });"
        "</script>"));
    ASSERT_TRUE(WaitFor("the page's load", [&] { return client_->loads_ended > 0; }));
    GtkWidget* view = static_cast<GtkWidget*>(page->GetHost()->GetWindowHandle());
    ASSERT_TRUE(WaitFor("the view on screen", [&] { return gtk_widget_get_mapped(view); }));
    // A click delivered to the view as the toolkit would deliver it gives the page its user
    // activation, through the button's press (a release alone gives none). The view may
    // drop events while it is being set up: it is clicked again until the page has seen a
    // press.
    GdkWindow* gdk_window = gtk_widget_get_window(view);
    ASSERT_TRUE(gdk_window);
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    auto click = [&] {
      for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(gdk_window));
        event->button.send_event = TRUE;
        event->button.time = GDK_CURRENT_TIME;
        event->button.x = event->button.y = 30;
        event->button.button = 1;
        gdk_event_set_device(event, pointer);
        gtk_widget_event(view, event);
        gdk_event_free(event);
      }
    };
    ASSERT_TRUE(RepeatUntil("the page seeing a press (title \"touched\")", click,
                            [&] { return client_->Saw("title touched"); }));

    client_->leave_page = false;
    page->GetHost()->CloseBrowser(false);
    const std::string id = std::to_string(page->GetIdentifier());
    ASSERT_TRUE(WaitFor("the page's beforeunload question, or the close", [&] {
      return client_->Saw("beforeunload") || client_->Saw("before-close " + id);
    }));
    if (!client_->Saw("beforeunload"))
      continue;
    // The page runs a script after the refusal has reached it: the close it refused would
    // have been under way by then.
    const size_t browsers = client_->browsers.size();
    page->GetMainFrame()->ExecuteJavaScript("document.title = 'kept';", "", 0);
    ASSERT_TRUE(WaitFor("the page running a script after the refused close (title \"kept\")",
                        [&] { return client_->Saw("title kept") || client_->SawPrefix("do-close"); }));
    if (client_->SawPrefix("do-close")) {
      ++asked_but_closed;
      ASSERT_TRUE(WaitFor("the close", [&] { return client_->Saw("before-close " + id); }));
      continue;
    }
    EXPECT_EQ(client_->browsers.size(), browsers);
    main = page;
  }
  ASSERT_TRUE(main != nullptr) << "no page's refusal held in 5 attempts (" << asked_but_closed
                               << " of them asked the question and closed all the same)";

  main->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(RunMessageLoopFor(20));
  EXPECT_EQ(client_->Count("beforeunload"), 1);
}

TEST_F(BrowserWindowTest, LoadErrorsCarryEngineCodesAndTheClientMayLoadItsOwnPage) {
  CefRefPtr<CefBrowser> main = CreateInWindow("http://velmora-test.invalid/");
  client_->on_load_error = [](CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) {
    frame->LoadURL(DataUrl("<title>error page</title>"));
  };
  ASSERT_TRUE(RunUntil([&] { return client_->Saw("title error page"); }));
  EXPECT_TRUE(client_->Saw("load-error -105 ERR_NAME_NOT_RESOLVED http://velmora-test.invalid/"));
  main->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(RunMessageLoopFor(20));
}

TEST_F(BrowserWindowTest, ConsoleLinesComeFromTheWebProcessInTheClientsWording) {
  CefRefPtr<CefBrowser> main =
      CreateInWindow(DataUrl("<script>console.log('hello there');"
                             "console.log('nul\\u0000kept', 'lone \\ud800 tail');"
                             "console.log('agent ' + navigator.userAgent); showassitant();"
                             "</script>"));
  ASSERT_TRUE(RunUntil([&] { return client_->SawPrefix("console Uncaught"); }));
  // The product version stands where the web engine's own product part was.
  bool agent_seen = false;
  for (const std::string& e : client_->events) {
    if (e.rfind("console agent ", 0) == 0) {
      agent_seen = true;
      EXPECT_NE(e.find("(KHTML, like Gecko) Chrome/91.0.4472.101 Test/1.0 Safari/"),
                std::string::npos)
          << e;
    }
  }
  EXPECT_TRUE(agent_seen);
  EXPECT_TRUE(client_->Saw("console hello there"));
  // Texts arrive whole: U+0000 kept, an unpaired surrogate as U+FFFD.
  using namespace std::string_literals;
  EXPECT_TRUE(client_->Saw("console nul\0kept lone \xEF\xBF\xBD tail"s));
  EXPECT_TRUE(client_->Saw("console Uncaught ReferenceError: showassitant is not defined"));
  main->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(RunMessageLoopFor(20));
}

// Answers "asyncallc" with the command "getdb" by a "getdb" message, as the
// application's browser half does, and records every message.
class BridgeClient : public TestClient {
 public:
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    std::string text = message->GetName().ToString();
    for (size_t i = 0; i < args->GetSize(); ++i)
      text += " " + args->GetString(i).ToString();
    received.push_back(text);
    if (text.rfind("asyncallc getdb", 0) == 0) {
      CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("getdb");
      reply->GetArgumentList()->SetString(0, "{\"scaleindex\":\"100\"}");
      frame->SendProcessMessage(PID_RENDERER, reply);
      return true;
    }
    return false;
  }
  std::vector<std::string> received;
};

// The bundle's renderer module is the bridge build: pages of the bank's origin call the
// browser and the first waiting callback gets the answer; a frame without that origin is
// not heard.
TEST_F(BrowserWindowTest, BundlePagesReachTheBrowserThroughTheBridge) {
  CefRefPtr<BridgeClient> client = new BridgeClient();
  client_ = client;
  CefRefPtr<CefBrowser> main = CreateInWindow("");
  ASSERT_TRUE(main);
  const std::string frame = DataUrl(
      "<script>callc('showsettings', 'frame');"
      "asyncallc('getdb', 'frame', function(s) { parent.postMessage('frame got', '*'); });"
      "</script>");
  const std::string page =
      "<script>"
      "var got = [];"
      "addEventListener('message', function(e) { got.push(e.data); });"
      "callc('a'); callc(1, 2); asyncallc('a', 'b');"
      "callc('showassitant', '0');"
      "asyncallc('getdb', '1', function(s) { got.push('first ' + s); });"
      "asyncallc('getdb', '2', function(s) { got.push('second ' + s); });"
      "setTimeout(function() { document.title = window.cefval + ': ' + got.join(' | '); }, 800);"
      "</script><iframe src='" +
      frame + "'></iframe>";
  // The page's address is the bank's, as if it came from there.
  webkit_web_view_load_html(static_cast<WebKitWebView*>(main->GetHost()->GetWindowHandle()),
                            page.c_str(), "https://bank.test/bridge");
  ASSERT_TRUE(RunUntil([&] { return client->SawPrefix("title cef value"); }));
  EXPECT_TRUE(client->Saw("title cef value: first {\"scaleindex\":\"100\"}"));
  EXPECT_EQ(client->received, (std::vector<std::string>{"callc showassitant 0", "asyncallc getdb 1",
                                                        "asyncallc getdb 2"}));
  main->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(RunMessageLoopFor(20));
}

TEST_F(BrowserWindowTest, ZoomLevelIsAPowerOfOnePointTwo) {
  CefRefPtr<CefBrowser> main = CreateInWindow(DataUrl("<p>zoom"));
  auto* view = static_cast<WebKitWebView*>(main->GetHost()->GetWindowHandle());
  struct Case {
    double level;
    double factor;
  } cases[] = {{0.0, 1.0}, {1.0, 1.2}, {2.0, 1.44}, {-1.0, 1.0 / 1.2}, {0.4, 1.075654}};
  for (const Case& c : cases) {
    main->GetHost()->SetZoomLevel(c.level);
    EXPECT_NEAR(webkit_web_view_get_zoom_level(view), c.factor, 1e-5) << c.level;
    EXPECT_NEAR(main->GetHost()->GetZoomLevel(), c.level, 1e-9) << c.level;
  }
  main->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(RunMessageLoopFor(20));
}

TEST_F(BrowserWindowTest, CloseRequestedFromAnotherThreadRunsOnTheUiThread) {
  CefRefPtr<CefBrowser> main = CreateInWindow(DataUrl("<p>x"));
  ASSERT_TRUE(RunUntil([&] { return client_->loads_ended > 0; }));
  ASSERT_TRUE(CefPostTask(TID_IO, [main] {
    EXPECT_TRUE(CefCurrentlyOn(TID_IO));
    main->GetHost()->CloseBrowser(false);
  }));
  ASSERT_TRUE(RunMessageLoopFor(20));
  EXPECT_EQ(client_->Count("before-close " + std::to_string(main->GetIdentifier())), 1);
}

// A browser whose last reference goes on the IO thread (a task held it there) lets its
// view, a widget, go on the UI thread: toolkit objects finalized elsewhere abort the
// process, as seen at shutdown after a test had passed.
TEST_F(BrowserWindowTest, ABrowserLetGoOnAnotherThreadLeavesItsViewToTheUiThread) {
  CefRefPtr<CefBrowser> main = CreateInWindow(DataUrl("<p>x"));
  ASSERT_TRUE(RunUntil([&] { return client_->loads_ended > 0; }));
  struct Finalized {
    bool done = false;
    bool on_ui_thread = false;
    GThread* ui_thread = g_thread_self();
  } finalized;
  g_object_weak_ref(
      G_OBJECT(main->GetHost()->GetWindowHandle()),
      [](gpointer data, GObject*) {
        auto* state = static_cast<Finalized*>(data);
        state->on_ui_thread = g_thread_self() == state->ui_thread;
        state->done = true;
      },
      &finalized);
  main->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(RunMessageLoopFor(20));
  client_->browsers.clear();
  // The IO thread ends up with the only reference and drops it.
  std::atomic<bool> dropped{false};
  ASSERT_TRUE(CefPostTask(TID_IO, [held = std::move(main), &dropped]() mutable {
    held = nullptr;
    dropped = true;
  }));
  ASSERT_TRUE(RunUntil([&] { return dropped.load(); }));
  EXPECT_TRUE(RunUntil([&] { return finalized.done; }, 5));
  EXPECT_TRUE(finalized.on_ui_thread);
}

}  // namespace
