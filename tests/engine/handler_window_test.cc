// Downloads, context menus and keys reaching the client's handlers in a real engine
// (needs a display).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "include/wrapper/cef_library_loader.h"
#include "tests/engine/test_client.h"
#include "tests/engine/window_test_support.h"

namespace {

class HandlerClient : public TestClient,
                      public CefDownloadHandler,
                      public CefContextMenuHandler,
                      public CefKeyboardHandler {
 public:
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }

  void OnBeforeDownload(CefRefPtr<CefBrowser>,
                        CefRefPtr<CefDownloadItem>,
                        const CefString& suggested_name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override {
    notes.push_back("before-download " + suggested_name.ToString());
    callback->Continue(download_path, false);
  }
  void OnDownloadUpdated(CefRefPtr<CefBrowser>,
                         CefRefPtr<CefDownloadItem> item,
                         CefRefPtr<CefDownloadItemCallback>) override {
    if (item->IsComplete())
      notes.push_back("complete " + item->GetFullPath().ToString());
    if (item->IsCanceled())
      notes.push_back("cancelled");
  }

  void OnBeforeContextMenu(CefRefPtr<CefBrowser>,
                           CefRefPtr<CefFrame>,
                           CefRefPtr<CefContextMenuParams> params,
                           CefRefPtr<CefMenuModel> model) override {
    notes.push_back("menu flags " + std::to_string(params->GetTypeFlags()) + " items " +
                    (model->GetCount() > 0 ? "some" : "none"));
    model->Clear();  // nothing is shown
  }

  bool OnPreKeyEvent(CefRefPtr<CefBrowser>,
                     const CefKeyEvent& event,
                     CefEventHandle,
                     bool*) override {
    if (event.type == KEYEVENT_RAWKEYDOWN)
      notes.push_back("pre-key " + std::to_string(event.windows_key_code) + " " +
                      std::to_string(event.modifiers));
    return false;
  }
  bool OnKeyEvent(CefRefPtr<CefBrowser> browser,
                  const CefKeyEvent& event,
                  CefEventHandle) override {
    if (event.type == KEYEVENT_RAWKEYDOWN && event.windows_key_code == 0x30 &&
        (event.modifiers & EVENTFLAG_CONTROL_DOWN)) {
      browser->GetHost()->SetZoomLevel(0.0);
      notes.push_back("zoom reset");
      return true;
    }
    return false;
  }

  bool Noted(const std::string& note) const {
    return std::find(notes.begin(), notes.end(), note) != notes.end();
  }

  std::string download_path;
  std::vector<std::string> notes;
};

class HandlerWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    void* module = nullptr;
    ASSERT_TRUE(cef_internal::LoadEngineModule(ENGINE_MODULE_PATH, &module));
    static char arg0[] = "handler_window_test";
    static char* argv[] = {arg0, nullptr};
    ASSERT_TRUE(CefInitialize(CefMainArgs(1, argv), CefSettings(), nullptr, nullptr));
  }
  static void TearDownTestSuite() { CefShutdown(); }

  CefRefPtr<CefBrowser> Open(const std::string& url) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
    gtk_widget_show(window);
    CefWindowInfo info;
    info.SetAsChild(window, CefRect());
    CefRefPtr<CefBrowser> browser = CefBrowserHost::CreateBrowserSync(
        info, client_, url, CefBrowserSettings(), nullptr, nullptr);
    EXPECT_TRUE(WaitFor("the page's load", [&] { return client_->loads_ended > 0; }));
    GtkWidget* view = static_cast<GtkWidget*>(browser->GetHost()->GetWindowHandle());
    EXPECT_TRUE(WaitFor("the view on screen", [&] { return gtk_widget_get_mapped(view); }));
    return browser;
  }

  void Close(CefRefPtr<CefBrowser> browser) {
    browser->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(RunMessageLoopFor(20));
  }

  CefRefPtr<HandlerClient> client_ = new HandlerClient();
};

TEST_F(HandlerWindowTest, DownloadsGoWhereTheClientSaysAndNeverReplaceAFile) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("velmora-download-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "report.txt") << "earlier";
  client_->download_path = (dir / "report.txt").string();

  CefRefPtr<CefBrowser> browser = Open(DataUrl("<p>downloads"));
  browser->GetHost()->StartDownload("data:application/octet-stream;base64,aGVsbG8=");
  ASSERT_TRUE(WaitFor("the download's completion", [&] {
    return std::any_of(client_->notes.begin(), client_->notes.end(),
                       [](const std::string& n) { return n.rfind("complete ", 0) == 0; });
  }));
  // The existing file stays; the download got a name of its own beside it.
  std::string expected = (dir / "report (1).txt").string();
  EXPECT_TRUE(client_->Noted("complete " + expected));
  std::stringstream kept, got;
  kept << std::ifstream(dir / "report.txt").rdbuf();
  got << std::ifstream(expected).rdbuf();
  EXPECT_EQ(kept.str(), "earlier");
  EXPECT_EQ(got.str(), "hello");
  std::filesystem::remove_all(dir);
  Close(browser);
}

TEST_F(HandlerWindowTest, RightClickAndKeysReachTheClient) {
  CefRefPtr<CefBrowser> browser = Open(DataUrl("<body style='height:200px'>page</body>"));
  GtkWidget* view = static_cast<GtkWidget*>(browser->GetHost()->GetWindowHandle());
  GdkWindow* gdk_window = gtk_widget_get_window(view);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());

  // The view may drop a click while it is still being set up: it is clicked again until the
  // client is asked for a menu.
  auto right_click = [&] {
    GdkEvent* click = gdk_event_new(GDK_BUTTON_PRESS);
    click->button.window = GDK_WINDOW(g_object_ref(gdk_window));
    click->button.send_event = TRUE;
    click->button.x = click->button.y = 20;
    click->button.button = 3;
    gdk_event_set_device(click, gdk_seat_get_pointer(seat));
    gtk_widget_event(view, click);
    gdk_event_free(click);
  };
  ASSERT_TRUE(RepeatUntil("the client's context-menu call", right_click,
                          [&] { return !client_->notes.empty(); }));
  EXPECT_EQ(client_->notes.front(), "menu flags 1 items some");

  browser->GetHost()->SetZoomLevel(2.0);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* key = gdk_event_new(type);
    key->key.window = GDK_WINDOW(g_object_ref(gdk_window));
    key->key.send_event = TRUE;
    key->key.keyval = GDK_KEY_0;
    key->key.state = GDK_CONTROL_MASK;
    gdk_event_set_device(key, gdk_seat_get_keyboard(seat));
    gtk_widget_event(view, key);
    gdk_event_free(key);
  }
  EXPECT_TRUE(client_->Noted("pre-key 48 " + std::to_string(EVENTFLAG_CONTROL_DOWN)));
  EXPECT_TRUE(client_->Noted("zoom reset"));
  EXPECT_NEAR(browser->GetHost()->GetZoomLevel(), 0.0, 1e-9);
  Close(browser);
}

}  // namespace
