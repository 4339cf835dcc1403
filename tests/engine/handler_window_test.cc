// Downloads, context menus and keys reaching the client's handlers in a real engine
// (needs a display).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "include/wrapper/cef_library_loader.h"
#include "tests/engine/test_client.h"
#include "tests/engine/window_test_support.h"

namespace {

// A loopback HTTP server on a thread of its own that answers each request with the wire
// bytes given for its path, as they stand, and then closes the connection: heads may
// promise more than the bodies bring.
class RawServer {
 public:
  // Binding to port 0 lets the system choose a free port, which getsockname then reads back, so
  // parallel runs don't collide. If a step fails, port_ stays 0 and no thread is started; the
  // tests check the port before using the server.
  explicit RawServer(std::map<std::string, std::string> answers) : answers_(std::move(answers)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    // Started last, when the port is known and the socket is listening. The answers don't change
    // after this, so the thread reads them without a lock.
    thread_ = std::thread([this] { Serve(); });
  }
  // The order matters: the shutdown wakes the blocked accept, Serve returns and is joined, and
  // only then is the descriptor closed. Closing it earlier could let its number be reused while
  // the thread still accepts on it.
  ~RawServer() {
    ::shutdown(listener_, SHUT_RDWR);  // ends the accept
    if (thread_.joinable())
      thread_.join();
    if (listener_ >= 0)
      ::close(listener_);
  }
  // The object owns a descriptor and a running thread that holds its address, so it can't be
  // copied.
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return port_; }
  // The path must start with "/" and equal a key of the answers exactly, or the server replies
  // with 404.
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  // Serves one connection at a time until accept fails. Further connections wait in the listen
  // queue.
  void Serve() {
    for (;;) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0)
        return;
      // The whole head is read first, so that closing never drops unread bytes (which would
      // reset the connection instead of ending it).
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::read(connection, buffer, sizeof(buffer));
        if (got <= 0)
          break;
        request.append(buffer, static_cast<size_t>(got));
      }
      // For "GET /whole HTTP/1.1" the first space is at 3, so start is 4, and the next space at 10
      // gives six characters, "/whole". If the client closes without sending anything, find
      // returns npos, start wraps to 0 and the path is empty, which ends in the 404 answer.
      const size_t start = request.find(' ') + 1;
      const std::string path = request.substr(start, request.find(' ', start) - start);
      const auto answer = answers_.find(path);
      const std::string wire =
          answer != answers_.end() ? answer->second : "HTTP/1.1 404 Not Found\r\n\r\n";
      // send may take only part of the bytes, so it goes on from where it stopped. MSG_NOSIGNAL
      // turns a connection the client has dropped into an error return; otherwise SIGPIPE would
      // end the whole test process.
      for (size_t sent = 0; sent < wire.size();) {
        const ssize_t put =
            ::send(connection, wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL);
        if (put <= 0)
          break;
        sent += static_cast<size_t>(put);
      }
      ::shutdown(connection, SHUT_WR);
      ::close(connection);
    }
  }

  const std::map<std::string, std::string> answers_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// An attachment's head; extra header lines end in "\r\n".
std::string AttachmentHead(const std::string& name, const std::string& extra) {
  // The last "\r\n" is the blank line that ends the head, so the caller appends the body directly.
  // No length is sent unless extra brings one, which lets a test announce a false one.
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
         "Content-Disposition: attachment; filename=\"" +
         name + "\"\r\n" + extra + "\r\n";
}

// One object plays all the handler roles and writes what it is told into notes as plain strings.
// The tests start an action, wait for a note and compare it, so the wording of the notes is part
// of what they rely on.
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
    // The false asks for no file dialog, which would block an unattended run. An empty path leaves
    // the choice of place to the engine.
    callback->Continue(download_path, false);
  }
  void OnDownloadUpdated(CefRefPtr<CefBrowser>,
                         CefRefPtr<CefDownloadItem> item,
                         CefRefPtr<CefDownloadItemCallback>) override {
    // A download still in progress leaves no note. Completion and cancelling are tested first, so
    // what remains when it is no longer in progress is a failure. That note carries the URL
    // instead of a path.
    if (item->IsComplete())
      notes.push_back("complete " + item->GetFullPath().ToString());
    else if (item->IsCanceled())
      notes.push_back("cancelled");
    else if (!item->IsInProgress())
      notes.push_back("failed " + item->GetOriginalUrl().ToString());
  }

  void OnBeforeContextMenu(CefRefPtr<CefBrowser>,
                           CefRefPtr<CefFrame>,
                           CefRefPtr<CefContextMenuParams> params,
                           CefRefPtr<CefMenuModel> model) override {
    // Written before the model is cleared, or the note would say "none" for any menu.
    notes.push_back("menu flags " + std::to_string(params->GetTypeFlags()) + " items " +
                    (model->GetCount() > 0 ? "some" : "none"));
    model->Clear();  // nothing is shown
  }

  // Returning false lets the key go on, so the same press can also reach OnKeyEvent.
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
    // Acts on the press of Control+0 alone, by virtual key code 0x30. The release has another type
    // and is passed on, so one stroke resets the zoom once. Returning true marks the key as
    // handled.
    if (event.type == KEYEVENT_RAWKEYDOWN && event.windows_key_code == 0x30 &&
        (event.modifiers & EVENTFLAG_CONTROL_DOWN)) {
      browser->GetHost()->SetZoomLevel(0.0);
      notes.push_back("zoom reset");
      return true;
    }
    return false;
  }

  // Compares whole notes, so a path or flag that differs slightly doesn't count as found.
  bool Noted(const std::string& note) const {
    return std::find(notes.begin(), notes.end(), note) != notes.end();
  }

  // Read when the engine calls OnBeforeDownload, so a test sets it before it starts the download.
  std::string download_path;
  std::vector<std::string> notes;
};

class HandlerWindowTest : public ::testing::Test {
 protected:
  // The engine is loaded and started once for the whole suite, while each test gets a fixture and
  // a client of its own. The module has to be loaded before CefInitialize, which relies on it.
  static void SetUpTestSuite() {
    void* module = nullptr;
    ASSERT_TRUE(cef_internal::LoadEngineModule(ENGINE_MODULE_PATH, &module));
    // Static and writable: argv is an array of char*, and the pointers stay valid for as long as
    // the process runs.
    static char arg0[] = "handler_window_test";
    static char* argv[] = {arg0, nullptr};
    ASSERT_TRUE(CefInitialize(CefMainArgs(1, argv), CefSettings(), nullptr, nullptr));
  }
  static void TearDownTestSuite() { CefShutdown(); }

  // Returns only after the page has loaded and its widget is mapped, so a test can send input or
  // start downloads at once. The checks are EXPECTs because ASSERT can't be used in a function
  // that returns a value.
  CefRefPtr<CefBrowser> Open(const std::string& url) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
    gtk_widget_show(window);
    CefWindowInfo info;
    info.SetAsChild(window, CefRect());
    CefRefPtr<CefBrowser> browser = CefBrowserHost::CreateBrowserSync(
        info, client_, url, CefBrowserSettings(), nullptr, nullptr);
    // The count is never reset here, so this wait is meaningful for a client's first page; each
    // test opens just one.
    EXPECT_TRUE(WaitFor("the page's load", [&] { return client_->loads_ended > 0; }));
    // The window handle is a GTK widget in this engine, not an X window id.
    GtkWidget* view = static_cast<GtkWidget*>(browser->GetHost()->GetWindowHandle());
    EXPECT_TRUE(WaitFor("the view on screen", [&] { return gtk_widget_get_mapped(view); }));
    return browser;
  }

  // Forces the close and then runs the message loop so that it can finish. Each test ends with
  // this, before the suite shuts the engine down.
  void Close(CefRefPtr<CefBrowser> browser) {
    browser->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(RunMessageLoopFor(20));
  }

  CefRefPtr<HandlerClient> client_ = new HandlerClient();
};

TEST_F(HandlerWindowTest, DownloadsGoWhereTheClientSaysAndNeverReplaceAFile) {
  // The process id keeps the folders of simultaneous runs apart.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("velmora-download-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The temporary stream is destroyed at the end of the statement, which flushes and closes it, so
  // the file is in place before the download asks for the same name.
  std::ofstream(dir / "report.txt") << "earlier";
  client_->download_path = (dir / "report.txt").string();

  CefRefPtr<CefBrowser> browser = Open(DataUrl("<p>downloads"));
  browser->GetHost()->StartDownload("data:application/octet-stream;base64,aGVsbG8=");
  // Waits for any completion, not for the expected name. A wrong name then fails at once in the
  // check below and doesn't run into the timeout.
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

// A body that ends before the length its head announced is a failed download, whether the
// connection was to close after it or not, and leaves no file; so does a chunked body cut
// inside a chunk. A whole body on a closing connection completes, with a length or chunked.
TEST_F(HandlerWindowTest, DownloadsCutShortFailAndLeaveNoFile) {
  // 65536 bytes. The sixteen chunks below carry 4096 each, which is the same total, so both whole
  // bodies can be checked against this size.
  const std::string part(64 * 1024, 'v');
  std::string chunks;
  // Chunk sizes are written in hexadecimal: "1000" is 4096, the length of the piece that follows.
  for (int i = 0; i < 16; ++i)
    chunks += "1000\r\n" + part.substr(0, 4096) + "\r\n";
  const std::string chunked_head = "Transfer-Encoding: chunked\r\nConnection: close\r\n";
  // The last chunk announces 4096 bytes and brings 2048, and no closing chunk follows, so the cut
  // falls inside a chunk.
  const std::string chunked =
      AttachmentHead("chunked.bin", chunked_head) + chunks + "1000\r\n" + part.substr(0, 2048);
  // The zero-length chunk and the blank line after it mark the end of a chunked body. Without them
  // this one would count as cut short too.
  const std::string whole_chunked =
      AttachmentHead("whole-chunked.bin", chunked_head) + chunks + "0\r\n\r\n";
  // Promises 4 MiB where only 64 KiB are sent.
  const std::string announced = "Content-Length: " + std::to_string(4 * 1024 * 1024) + "\r\n";
  RawServer server({
      {"/closing", AttachmentHead("closing.bin", announced + "Connection: close\r\n") + part},
      {"/kept-open", AttachmentHead("kept-open.bin", announced) + part},
      {"/chunked", chunked},
      {"/whole-chunked", whole_chunked},
      {"/whole",
       AttachmentHead("whole.bin", "Content-Length: 65536\r\nConnection: close\r\n") + part},
  });
  ASSERT_NE(server.port(), 0) << "no loopback server";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("velmora-cut-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);

  CefRefPtr<CefBrowser> browser = Open(DataUrl("<p>downloads"));
  struct Case {
    std::string path;
    bool completes;
  };
  for (const Case& c : {Case{"/closing", false}, Case{"/kept-open", false}, Case{"/chunked", false},
                        Case{"/whole", true}, Case{"/whole-chunked", true}}) {
    SCOPED_TRACE(c.path);
    // "/closing" becomes closing.bin in the test's folder, the same name the server suggests.
    const std::string file = (dir / (c.path.substr(1) + ".bin")).string();
    client_->download_path = file;
    // Notes of the previous case go before the new download starts, so the wait below can't end on
    // an old result.
    client_->notes.clear();
    browser->GetHost()->StartDownload(server.Url(c.path));
    // Either outcome ends the wait, so a download that ends the wrong way is reported by the
    // checks below instead of as a timeout.
    ASSERT_TRUE(WaitFor("the download's end", [&] {
      return client_->Noted("complete " + file) || client_->Noted("failed " + server.Url(c.path));
    }));
    EXPECT_EQ(client_->Noted("complete " + file), c.completes);
    EXPECT_EQ(std::filesystem::exists(file), c.completes);
    if (c.completes) {
      EXPECT_EQ(std::filesystem::file_size(file), part.size());
    }
  }
  // Lists what is really in the folder, since a partial file under a temporary name would escape
  // the checks by path above.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    left.push_back(entry.path().filename().string());
  // Directory order is unspecified, hence the sort. "whole-chunked.bin" comes first because "-"
  // sorts before ".".
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"whole-chunked.bin", "whole.bin"}));
  std::filesystem::remove_all(dir);
  Close(browser);
}

// Without a path from the client a download goes to the user's download folder, and never
// into the home folder itself or "/", which xdg-user-dirs writes for a missing folder.
TEST_F(HandlerWindowTest, DownloadsWithoutAPathStayOutOfTheHomeFolder) {
  const std::string body = "statement";
  // The announced length matches the nine bytes of "statement", so these downloads complete.
  RawServer server(
      {{"/statement", AttachmentHead("statement.csv", "Content-Length: 9\r\n") + body}});
  ASSERT_NE(server.port(), 0) << "no loopback server";
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("velmora-home-" + std::to_string(getpid()));
  std::filesystem::create_directories(home / "config");
  // The values are copied into strings before setenv runs, since it may invalidate the pointer
  // getenv returned.
  const char* old_home = std::getenv("HOME");
  const std::string saved_home = old_home ? old_home : "";
  const char* old_config = std::getenv("XDG_CONFIG_HOME");
  // Remembered apart from the value, because an unset variable has to be unset again at the end,
  // not set to something empty.
  const bool had_config = old_config != nullptr;
  const std::string saved_config = had_config ? old_config : "";
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);

  CefRefPtr<CefBrowser> browser = Open(DataUrl("<p>downloads"));
  client_->download_path.clear();
  for (const std::string written : {"$HOME/", "/"}) {
    SCOPED_TRACE(written);
    // Rewritten for each round, before the download starts: first the home folder itself is named
    // as the download folder, then the root.
    std::ofstream(home / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << written << "\"\n";
    client_->notes.clear();
    browser->GetHost()->StartDownload(server.Url("/statement"));
    // A failure ends the wait as well, so the checks on the two forbidden places still run then.
    ASSERT_TRUE(WaitFor("the download's end", [&] {
      return std::any_of(client_->notes.begin(), client_->notes.end(), [](const std::string& n) {
        return n.rfind("complete ", 0) == 0 || n.rfind("failed ", 0) == 0;
      });
    }));
    EXPECT_FALSE(std::filesystem::exists(home / "statement.csv"));
    EXPECT_FALSE(std::filesystem::exists("/statement.csv"));
  }
  // Both went to ~/Downloads, the second one beside the first.
  EXPECT_TRUE(client_->Noted("complete " + (home / "Downloads" / "statement (1).csv").string()));
  // The notes were cleared between the rounds, so the first round is confirmed by its file. The
  // numbered name checked above shows that the second didn't overwrite it.
  std::ifstream saved(home / "Downloads" / "statement.csv");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), body);
  std::filesystem::remove_all(home);
  ::setenv("HOME", saved_home.c_str(), 1);
  if (had_config)
    ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
  Close(browser);
}

// Synthetic GTK events are handed straight to the view, so no real pointer or keyboard is needed,
// and the client's notes show what came through.
TEST_F(HandlerWindowTest, RightClickAndKeysReachTheClient) {
  CefRefPtr<CefBrowser> browser = Open(DataUrl("<body style='height:200px'>page</body>"));
  GtkWidget* view = static_cast<GtkWidget*>(browser->GetHost()->GetWindowHandle());
  GdkWindow* gdk_window = gtk_widget_get_window(view);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());

  // The view may drop a click while it is still being set up: it is clicked again until the
  // client is asked for a menu.
  auto right_click = [&] {
    GdkEvent* click = gdk_event_new(GDK_BUTTON_PRESS);
    // gdk_event_free drops a reference to the window, so the event is given one of its own.
    // Without it each event would take away one that belongs to the widget.
    click->button.window = GDK_WINDOW(g_object_ref(gdk_window));
    click->button.send_event = TRUE;
    click->button.x = click->button.y = 20;
    click->button.button = 3;
    // An event made by hand has no device, so it is given the seat's pointer as a real click would
    // have.
    gdk_event_set_device(click, gdk_seat_get_pointer(seat));
    gtk_widget_event(view, click);
    gdk_event_free(click);
  };
  ASSERT_TRUE(RepeatUntil("the client's context-menu call", right_click,
                          [&] { return !client_->notes.empty(); }));
  // Looks at the first note because repeated clicks may have added more. Flag 1 alone means a
  // click on the plain page, with no link, media or selection under it.
  EXPECT_EQ(client_->notes.front(), "menu flags 1 items some");

  // Moved away from 0 first, so that the zoom check at the end shows a real reset and not the
  // starting value.
  browser->GetHost()->SetZoomLevel(2.0);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* key = gdk_event_new(type);
    key->key.window = GDK_WINDOW(g_object_ref(gdk_window));
    key->key.send_event = TRUE;
    // No hardware keycode is set, so the code has to be worked out from the keyval: 0x30, which is
    // the 48 in the note below.
    key->key.keyval = GDK_KEY_0;
    key->key.state = GDK_CONTROL_MASK;
    gdk_event_set_device(key, gdk_seat_get_keyboard(seat));
    gtk_widget_event(view, key);
    gdk_event_free(key);
  }
  // The match is exact, so it also shows that no further modifier, such as the left-side flag, was
  // added to Control.
  EXPECT_TRUE(client_->Noted("pre-key 48 " + std::to_string(EVENTFLAG_CONTROL_DOWN)));
  EXPECT_TRUE(client_->Noted("zoom reset"));
  EXPECT_NEAR(browser->GetHost()->GetZoomLevel(), 0.0, 1e-9);
  Close(browser);
}

}  // namespace
