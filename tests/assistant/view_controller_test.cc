// The assistant's web view controller on a real web view (needs a display): script
// messages from its own pages only, callbacks from any thread, the native alert and the
// silent confirmation.
#include <gtk/gtk.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "assistant/main_thread_calls.h"
#include "assistant/settings_store.h"
#include "assistant/system_log.h"
#include "assistant/view/view_controller.h"
#include "gtest/gtest.h"
#include "tests/assistant/recording_services.h"

// Last: the X headers define names (None, Bool) that other headers use.
#include <gdk/gdkx.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kPage[] = R"(<!doctype html><html><head><meta charset="utf-8"><title>loading</title>
<script>
function initCallBack(a, b, c, d, e) { document.title = 'init ' + [a, b, c, d, e].join(','); }
function check_macos(v) { document.title = 'macos ' + v; }
addEventListener('load', function () { document.title = 'ready'; });
</script></head><body>page</body></html>)";

// A page elsewhere that asks for the settings the moment it loads.
constexpr char kForeignPage[] = R"(<!doctype html><html><head><meta charset="utf-8">
<script>
function initCallBack() { document.title = 'answered'; }
addEventListener('load', function () {
  window.webkit.messageHandlers.JKEventHandler2.postMessage({methodName: 'getmacos'});
  document.title = 'foreign';
});
</script></head><body>elsewhere</body></html>)";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(1ms);
  return done();
}

class ViewControllerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Keys that xdotool sends to one window reach it without the pointer or focus.
    setenv("GDK_CORE_DEVICE_EVENTS", "1", 1);
    display_ = gtk_init_check(nullptr, nullptr);
  }

  void SetUp() override {
    if (!display_)
      GTEST_SKIP() << "no display";
    char tmpl[] = "/tmp/velmora-view-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ + "/Resources/res");
    fs::create_directories(dir_ + "/elsewhere");
    std::ofstream(dir_ + "/Resources/res/test.html") << kPage;
    std::ofstream(dir_ + "/elsewhere/page.html") << kForeignPage;
    setenv("VELMORA_RESOURCES", (dir_ + "/Resources/").c_str(), 1);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ + "/Resources/Rovel.db").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, ReadFile(VELMORA_ROVEL_SQL).c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);

    services_ = std::make_shared<RecordingServices>();
    vc_ = std::make_unique<ViewController>("/res/test.html", 400, 300, services_);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "view-controller-test");
    gtk_container_add(GTK_CONTAINER(window_), vc_->view());
    gtk_widget_show_all(window_);
    ASSERT_TRUE(RunUntil([&] { return Title() == "ready"; })) << Title();
  }

  void TearDown() override {
    vc_.reset();
    if (window_)
      gtk_widget_destroy(window_);
    unsetenv("VELMORA_RESOURCES");
    if (!dir_.empty())
      fs::remove_all(dir_);
  }

  std::string Title() const {
    const char* t = webkit_web_view_get_title(vc_->webview());
    return t ? t : "";
  }

  inline static bool display_ = false;
  std::string dir_;
  std::shared_ptr<RecordingServices> services_;
  std::unique_ptr<ViewController> vc_;
  GtkWidget* window_ = nullptr;
};

TEST_F(ViewControllerTest, OwnPagesPostCommandsAndGetTheirCallbacks) {
  EXPECT_TRUE(m_bIsFirstOpen);
  vc_->evaluateJS("window.webkit.messageHandlers.JKEventHandler2.postMessage({})");
  EXPECT_TRUE(RunUntil([&] { return Title() == "init 1,1,0,1,100"; })) << Title();
  vc_->evaluateJS(
      "window.webkit.messageHandlers.JKEventHandler.postMessage({methodName: 'getmacos'})");
  EXPECT_TRUE(RunUntil([&] { return Title() == "macos 12.6.1"; })) << Title();
}

// A page's text with an unpaired surrogate, high or low, still arrives, the surrogate as
// U+FFFD.
TEST_F(ViewControllerTest, UnpairedSurrogatesArriveAsReplacementCharacters) {
  for (const char* text : {"a\\ud800b", "a\\udc00b"}) {
    ASSERT_TRUE(ModifyType("startcheck", "0"));
    vc_->evaluateJS(std::string("window.webkit.messageHandlers.JKEventHandler.postMessage("
                                "{methodName: 'changedb_1', params: '") +
                    text + "'})");
    std::string stored;
    EXPECT_TRUE(RunUntil([&] {
      GetSetting("startcheck", stored);
      return stored != "0";
    })) << text;
    EXPECT_EQ(stored,
              "a\xEF\xBF\xBD"
              "b")
        << text;
  }
}

// Any other page the view may be sent to is not heard, whatever it posts.
TEST_F(ViewControllerTest, OtherPagesAreIgnored) {
  gchar* uri = g_filename_to_uri((dir_ + "/elsewhere/page.html").c_str(), nullptr, nullptr);
  webkit_web_view_load_uri(vc_->webview(), uri);
  g_free(uri);
  ASSERT_TRUE(RunUntil([&] { return Title() == "foreign"; })) << Title();
  RunUntil([] { return false; }, 500ms);
  EXPECT_EQ(Title(), "foreign");
  EXPECT_TRUE(services_->calls.empty());
}

TEST_F(ViewControllerTest, OwnPageMeansAFileInsideTheResourcesFolder) {
  fs::create_symlink(dir_ + "/elsewhere", dir_ + "/Resources/link");
  const std::string res = "file://" + dir_ + "/Resources/";
  const struct {
    std::string uri;
    bool own;
  } cases[] = {
      {res + "res/test.html", true},
      {res + "res/test.html?x=1#tab", true},
      {res + "res/../res/test.html", true},
      {res + "../elsewhere/page.html", false},
      {res + "link/page.html", false},
      {res + "res/missing.html", false},
      {"file://" + dir_ + "/ResourcesX/page.html", false},
      {"http://127.0.0.1/res/test.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ViewController::IsOwnPage(c.uri.c_str()), c.own) << c.uri;
  EXPECT_FALSE(ViewController::IsOwnPage(nullptr));
}

// The web processes this program has started and that are still running.
std::vector<pid_t> WebProcesses() {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::string stat = ReadFile(entry.path().string() + "/stat");
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(WebKitWebProces") == std::string::npos)
      continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    if (rest >> state >> ppid && ppid == getpid() && state != 'Z')
      found.push_back(std::stoi(pid));
  }
  return found;
}

// The assistant's pages (the assistant window's and the settings window's) live in one
// context apart from the bank's, whose website data is in memory only, and share one web
// process; each page's messages still reach its own controller only.
TEST_F(ViewControllerTest, AssistantPagesShareAProcessApartFromTheBankProfile) {
  const std::vector<pid_t> before = WebProcesses();
  ASSERT_FALSE(before.empty());

  auto other_services = std::make_shared<RecordingServices>();
  other_services->macos = "13.0.0";
  ViewController other("/res/test.html", 400, 300, other_services);
  GtkWidget* hidden = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(hidden), other.view());
  auto other_title = [&] {
    const char* t = webkit_web_view_get_title(other.webview());
    return std::string(t ? t : "");
  };
  ASSERT_TRUE(RunUntil([&] { return other_title() == "ready"; })) << other_title();

  // No web process was added for the second page (one that ended meanwhile may be gone).
  for (pid_t pid : WebProcesses())
    EXPECT_NE(std::find(before.begin(), before.end(), pid), before.end())
        << "a web process of its own for the second page: " << pid;

  WebKitWebContext* context = webkit_web_view_get_context(vc_->webview());
  EXPECT_EQ(webkit_web_view_get_context(other.webview()), context);
  EXPECT_NE(context, webkit_web_context_get_default());
  EXPECT_TRUE(webkit_website_data_manager_is_ephemeral(
      webkit_web_context_get_website_data_manager(context)));
  EXPECT_TRUE(webkit_web_view_is_ephemeral(other.webview()));

  other.evaluateJS(
      "window.webkit.messageHandlers.JKEventHandler.postMessage({methodName: 'getmacos'})");
  EXPECT_TRUE(RunUntil([&] { return other_title() == "macos 13.0.0"; })) << other_title();
  vc_->evaluateJS(
      "window.webkit.messageHandlers.JKEventHandler.postMessage({methodName: 'getmacos'})");
  EXPECT_TRUE(RunUntil([&] { return Title() == "macos 12.6.1"; })) << Title();
  EXPECT_EQ(other_title(), "macos 13.0.0");
  EXPECT_EQ(std::count(other_services->calls.begin(), other_services->calls.end(), "GetMacos"), 1);
  EXPECT_EQ(std::count(services_->calls.begin(), services_->calls.end(), "GetMacos"), 1);
  gtk_widget_destroy(hidden);
}

// A callback from another thread waits for the main thread; the main thread, itself waiting
// for that thread, still runs it.
// A web view set on the controller takes the place of its own: callbacks go to it, the
// view the controller had is let go with its handlers, and the set view's page is not heard.
TEST_F(ViewControllerTest, ASetWebViewReceivesTheCallbacks) {
  WebKitWebView* own = vc_->webview();
  g_object_ref(own);  // watched after the controller has let it go
  WebKitWebView* other = WEBKIT_WEB_VIEW(webkit_web_view_new());
  g_object_ref_sink(other);
  webkit_web_view_load_html(other, "<title>other</title>", "file:///elsewhere/");
  ASSERT_TRUE(RunUntil([&] {
    const char* t = webkit_web_view_get_title(other);
    return t && std::string(t) == "other";
  }));

  vc_->setWebview(other);
  EXPECT_EQ(vc_->webview(), other);
  EXPECT_EQ(vc_->view(), GTK_WIDGET(other));
  vc_->evaluateJS("document.title = 'set view'");
  EXPECT_TRUE(RunUntil([&] { return Title() == "set view"; })) << Title();
  const char* own_title = webkit_web_view_get_title(own);
  EXPECT_EQ(std::string(own_title ? own_title : ""), "ready");
  // The view let go no longer reaches the controller.
  webkit_web_view_evaluate_javascript(
      own, "window.webkit.messageHandlers.JKEventHandler2.postMessage({})", -1, nullptr, nullptr,
      nullptr, nullptr, nullptr);
  RunUntil([] { return false; }, 300ms);
  EXPECT_TRUE(services_->calls.empty());

  vc_->setWebview(nullptr);
  EXPECT_EQ(vc_->webview(), nullptr);
  vc_->evaluateJS("document.title = 'nowhere'");  // no view: nothing happens
  g_object_unref(other);
  g_object_unref(own);
}

TEST_F(ViewControllerTest, CallbacksFromOtherThreadsReachThePage) {
  std::shared_ptr<ScriptSink> sink = vc_->sink();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    sink->Perform("document.title = 'from worker'");
    done = true;
  });
  EXPECT_TRUE(main_thread::WaitOnMainThread([&] { return done.load(); }, 10s));
  worker.join();
  EXPECT_TRUE(RunUntil([&] { return Title() == "from worker"; })) << Title();

  // The sink outlives its controller and then does nothing.
  vc_.reset();
  std::atomic<bool> late_done{false};
  std::thread late([&] {
    sink->Perform("document.title = 'too late'");
    late_done = true;
  });
  EXPECT_TRUE(main_thread::WaitOnMainThread([&] { return late_done.load(); }, 10s));
  late.join();
}

TEST_F(ViewControllerTest, ConfirmationsAnswerNoWithoutAPanel) {
  vc_->evaluateJS("document.title = 'confirm ' + confirm('删除？')");
  EXPECT_TRUE(RunUntil([&] { return Title() == "confirm false"; })) << Title();
}

// The alert is a modal "警告" with the page's message and one "OK"; the page waits until a
// person answers it. Here xdotool presses Return in the dialog's own window once it is on
// screen, again each quarter second until the dialog has gone; should it never go, the test
// closes it itself after 45 s and fails, so the nested loop of the alert ends in any case.
struct AlertAnswer {
  std::string text, secondary;
  int buttons = 0;
  int keys_sent = 0;
  bool gave_up = false;
  std::chrono::steady_clock::time_point deadline;
};

GtkWidget* ShownMessageDialog() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
      found = GTK_WIDGET(w->data);
  }
  g_list_free(windows);
  return found;
}

gboolean AnswerAlert(gpointer data) {
  auto& answer = *static_cast<AlertAnswer*>(data);
  GtkWidget* dialog = ShownMessageDialog();
  if (!dialog || answer.gave_up)
    return G_SOURCE_CONTINUE;
  gchar *t = nullptr, *s = nullptr;
  g_object_get(dialog, "text", &t, "secondary-text", &s, nullptr);
  answer.text = t ? t : "", answer.secondary = s ? s : "";
  g_free(t), g_free(s);
  answer.buttons = 0;
  for (int r : {GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL, GTK_RESPONSE_CLOSE, GTK_RESPONSE_YES,
                GTK_RESPONSE_NO, GTK_RESPONSE_ACCEPT}) {
    GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), r);
    if (b)
      answer.buttons +=
          r == GTK_RESPONSE_OK && !g_strcmp0(gtk_button_get_label(GTK_BUTTON(b)), "OK") ? 1 : 100;
  }
  if (std::chrono::steady_clock::now() > answer.deadline) {
    answer.gave_up = true;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
    return G_SOURCE_CONTINUE;
  }
  if (!gtk_widget_get_mapped(dialog))
    return G_SOURCE_CONTINUE;
  std::string xid = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(dialog)));
  const char* argv[] = {"xdotool", "key", "--window", xid.c_str(), "Return", nullptr};
  g_spawn_sync(
      nullptr, const_cast<char**>(argv), nullptr,
      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ++answer.keys_sent;
  return G_SOURCE_CONTINUE;
}

TEST_F(ViewControllerTest, AlertsWaitForTheUser) {
  AlertAnswer answer;
  answer.deadline = std::chrono::steady_clock::now() + 45s;
  guint probe = g_timeout_add(250, AnswerAlert, &answer);
  vc_->evaluateJS("alert('证书即将过期'); document.title = 'after alert'");
  bool answered = RunUntil([&] { return Title() == "after alert"; }, 60s);
  g_source_remove(probe);
  EXPECT_FALSE(answer.gave_up) << "the alert did not close on Return within 45 s ("
                               << answer.keys_sent << " Return keys sent to it)";
  EXPECT_TRUE(answered) << "the page did not go on after the alert; title: " << Title();
  EXPECT_EQ(answer.text, "警告") << "no alert dialog was shown";
  EXPECT_EQ(answer.secondary, "证书即将过期");
  EXPECT_EQ(answer.buttons, 1);
}

// A script's value comes back as text; a failure, a throw or a script that never ends
// comes back as nothing, after a log line, and the wait for it is bounded.
TEST_F(ViewControllerTest, EvaluationWaitsForTheResultOrReportsWhyNot) {
  std::mutex lock;
  std::vector<std::string> logs;
  SetAssistantLogObserver([&](const std::string& line) {
    std::lock_guard<std::mutex> hold(lock);
    logs.push_back(line);
  });
  const auto take_logs = [&] {
    std::lock_guard<std::mutex> hold(lock);
    return std::exchange(logs, {});
  };
  struct Case {
    const char* script;
    std::optional<std::string> text;
    const char* log;  // what the one log line holds; nullptr: no log line
  };
  const Case cases[] = {
      {"1 + 2", "3", nullptr},
      {"'证书' + document.title", "证书ready", nullptr},
      {"[1, 'a']", "1,a", nullptr},
      {"({a: 1}).a === 1", "true", nullptr},
      {"new Promise(function () {}); undefined", std::nullopt, nullptr},
      {"null", std::nullopt, nullptr},
      {"throw new Error('证书过期')", std::nullopt, "证书过期"},
      {"no_such_function()", std::nullopt, "no_such_function"},
      {"1 +", std::nullopt, "SyntaxError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(vc_->stringByEvaluatingJavaScriptFromString(c.script, vc_->webview()), c.text);
    const std::vector<std::string> lines = take_logs();
    if (!c.log) {
      EXPECT_TRUE(lines.empty()) << lines.front();
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("evaluateJavaScript error : ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.log), std::string::npos) << lines[0];
  }

  // From another thread the work moves to the main thread, which waits for that thread.
  std::optional<std::string> from_worker;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    from_worker = vc_->stringByEvaluatingJavaScriptFromString("6 * 7", vc_->webview());
    done = true;
  });
  EXPECT_TRUE(main_thread::WaitOnMainThread([&] { return done.load(); }, 20s));
  worker.join();
  EXPECT_EQ(from_worker, "42");

  EXPECT_EQ(vc_->stringByEvaluatingJavaScriptFromString("1", nullptr), std::nullopt);
  EXPECT_EQ(take_logs(),
            std::vector<std::string>{"evaluateJavaScript error : there is no web view"});

  // A script that never ends: the wait ends at its bound, and says so.
  EXPECT_EQ(vc_->stringByEvaluatingJavaScriptFromString("for (;;) {}", vc_->webview(), 300ms),
            std::nullopt);
  EXPECT_EQ(take_logs(), std::vector<std::string>{
                             "evaluateJavaScript error : the evaluation did not complete within "
                             "300 ms"});
  webkit_web_view_terminate_web_process(vc_->webview());
  SetAssistantLogObserver({});

  std::string version;
  vc_->getInfoFromNative(nullptr, [&](const std::string& text) { version = text; });
  EXPECT_EQ(version, "12.6.1");
}

// The end of a print shows "信息" with how it went and one "确定", queued to the main loop;
// a key answers it.
TEST_F(ViewControllerTest, PrintOutcomeIsAnAlertWithOneButton) {
  struct Seen {
    bool shown = false;
    bool gone = false;
    std::string text, secondary;
    std::vector<std::string> buttons;
  };
  const auto visible_dialog = []() -> GtkWidget* {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
      if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
        found = GTK_WIDGET(w->data);
    }
    g_list_free(windows);
    return found;
  };
  for (const auto& [success, outcome] :
       {std::pair{true, "打印完成"}, std::pair{false, "打印失败"}}) {
    SCOPED_TRACE(outcome);
    Seen seen;
    vc_->printOperationDidRun(nullptr, success, nullptr);
    EXPECT_EQ(visible_dialog(), nullptr) << "shown inside the call";
    // Looks at the alert once it is on screen, then presses Return in it until it is gone.
    std::function<bool()> probe = [&] {
      GtkWidget* dialog = visible_dialog();
      if (!dialog) {
        seen.gone = seen.shown;
        return !seen.gone;
      }
      if (!seen.shown) {
        seen.shown = true;
        gchar *t = nullptr, *s = nullptr;
        g_object_get(dialog, "text", &t, "secondary-text", &s, nullptr);
        seen.text = t ? t : "", seen.secondary = s ? s : "";
        g_free(t), g_free(s);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GList* children = gtk_container_get_children(
            GTK_CONTAINER(gtk_dialog_get_action_area(GTK_DIALOG(dialog))));
        G_GNUC_END_IGNORE_DEPRECATIONS
        for (GList* b = children; b; b = b->next) {
          if (GTK_IS_BUTTON(b->data) && gtk_widget_get_visible(GTK_WIDGET(b->data)))
            seen.buttons.push_back(gtk_button_get_label(GTK_BUTTON(b->data)));
        }
        g_list_free(children);
      }
      GdkWindow* window = gtk_widget_get_window(dialog);
      if (g_strcmp0(G_OBJECT_TYPE_NAME(window), "GdkX11Window") != 0)
        return true;  // xdotool reaches X11 windows only: the wait then fails, naming it
      const std::string xid = std::to_string(gdk_x11_window_get_xid(window));
      const char* argv[] = {"xdotool", "key", "--window", xid.c_str(), "Return", nullptr};
      g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                    nullptr, nullptr, nullptr);
      return true;
    };
    const guint source = g_timeout_add(
        200,
        [](gpointer data) -> gboolean {
          return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_CONTINUE
                                                                : G_SOURCE_REMOVE;
        },
        &probe);
    const bool answered = RunUntil([&] { return seen.gone; });
    if (!answered)
      g_source_remove(source);
    ASSERT_TRUE(answered) << (seen.shown ? "the alert did not go on Return" : "no alert appeared");
    EXPECT_EQ(seen.text, "信息");
    EXPECT_EQ(seen.secondary, outcome);
    EXPECT_EQ(seen.buttons, std::vector<std::string>{"确定"});
  }
}

// The shipped pages, with jQuery as the set-up copies it, define every function the client
// calls back, and the assistant page asks for its data when it loads.
TEST_F(ViewControllerTest, ShippedPagesDefineEveryCallback) {
  const std::string jquery = "/usr/share/javascript/jquery/jquery.min.js";
  ASSERT_TRUE(fs::exists(jquery)) << "libjs-jquery is missing (script/bootstrap)";
  for (const char* folder : {"res", "browser"}) {
    fs::copy(std::string(VELMORA_SOURCE_DIR) + "/resources/" + folder,
             dir_ + "/Resources/" + folder,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy_file(jquery, dir_ + "/Resources/" + folder + "/js/jquery.min.js",
                  fs::copy_options::overwrite_existing);
  }
  const struct {
    const char* page;
    const char* functions;
  } pages[] = {
      {"/res/index_CN.html",
       "check_macos check_useragent setAutoCheckFix check_xml GetDbInfo GetDbInfo1 sendserver "
       "set_key change_pin_end set_keyinfo set_Software_Page set_sys set_keyandsys check_net "
       "AddCheckitem set_progress fix_all_callback fix_single_callback Software_Page "
       "install_failed get_usb $"},
      {"/browser/index.html", "initCallBack $"},
  };
  // The reports are built only when they have an address; WebKit refuses the port outright,
  // so the page's sending goes nowhere.
  setenv("VELMORA_REPORT_BASE", "http://127.0.0.1:9/reports/", 1);
  for (const auto& p : pages) {
    SCOPED_TRACE(p.page);
    auto services = std::make_shared<RecordingServices>();
    ViewController page(p.page, 800, 580, services);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), page.view());
    gtk_widget_show_all(window);
    const auto title = [&] {
      const char* t = webkit_web_view_get_title(page.webview());
      return std::string(t ? t : "");
    };
    ASSERT_TRUE(
        RunUntil([&] { return !title().empty() && !webkit_web_view_is_loading(page.webview()); }));
    page.evaluateJS(std::string("document.title = 'missing:' + '") + p.functions +
                    "'.split(' ').filter(function (f) { return typeof window[f] !== 'function'; })"
                    ".join(',')");
    EXPECT_TRUE(RunUntil([&] { return title().starts_with("missing:"); })) << title();
    EXPECT_EQ(title(), "missing:");
    if (std::string(p.page) == "/res/index_CN.html") {
      EXPECT_TRUE(RunUntil([&] { return services->calls.size() >= 3; }));
      EXPECT_EQ(services->calls,
                (std::vector<std::string>{"GetMacos", "GetUserAgent", "BuildDeviceReports "}));
    }
    gtk_widget_destroy(window);
  }
  unsetenv("VELMORA_REPORT_BASE");
}

}  // namespace
