// Requests of a custom scheme and of a routed http prefix, answered by the client's
// resource hooks in a real engine (needs a display).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "include/cef_request_routing.h"
#include "include/wrapper/cef_library_loader.h"
#include "tests/engine/test_client.h"
#include "tests/engine/window_test_support.h"

namespace {

// Serves pages and scripts from a map in memory and checks what a real engine makes of them.
// RoutingClient notes the URL and thread of a request, cancels or delays it if its URL contains a
// certain word, and then looks it up in the map, answering with a ModernHandler, a LegacyHandler
// or nothing. Pages report their results through document.title, which TestClient records as
// events that the tests wait for. The engine is started once for the whole suite, with its schemes
// and routed prefix registered during that setup, while each test has its own client.
struct Resource {
  std::string mime;
  std::string body;
  bool legacy = false;  // answered through ProcessRequest / ReadResponse
};

// Answers through Open and Read; the first Read answers later from the IO thread.
class ModernHandler : public CefResourceHandler {
 public:
  explicit ModernHandler(Resource resource) : resource_(std::move(resource)) {}
  bool Open(CefRefPtr<CefRequest>, bool& handle_request, CefRefPtr<CefCallback>) override {
    // Setting this and returning true accepts the request at once, so the callback isn't needed.
    handle_request = true;
    return true;
  }
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& length, CefString&) override {
    response->SetStatus(200);
    response->SetMimeType(resource_.mime);
    // The exact length is announced here, whereas LegacyHandler leaves it open.
    length = static_cast<int64_t>(resource_.body.size());
  }
  // The result has three forms: false with 0 bytes ends the body, true with 0 bytes promises data
  // through the callback, and true with a count means the data is already in the buffer.
  bool Read(void* data_out,
            int bytes_to_read,
            int& bytes_read,
            CefRefPtr<CefResourceReadCallback> callback) override {
    size_t left = resource_.body.size() - offset_;
    // Each call hands out at most one buffer. With a 65536-byte buffer, a body of 200028 bytes
    // would take three full reads and a last one of 3420.
    int n = static_cast<int>(std::min<size_t>(left, static_cast<size_t>(bytes_to_read)));
    bytes_read = 0;
    if (n == 0)
      return false;
    if (!answered_later_) {
      answered_later_ = true;
      // The task holds its own reference, so the handler survives until the delayed copy even if
      // the engine lets go of it.
      CefRefPtr<ModernHandler> self(this);
      CefPostDelayedTask(
          TID_IO,
          [self, data_out, n, callback] {
            std::memcpy(data_out, self->resource_.body.data() + self->offset_, n);
            // The offset moves before Continue, because the engine may ask for the next piece as
            // soon as it is told of this one.
            self->offset_ += n;
            callback->Continue(n);
          },
          10);
      return true;
    }
    std::memcpy(data_out, resource_.body.data() + offset_, n);
    offset_ += n;
    bytes_read = n;
    return true;
  }
  void Cancel() override {}

 private:
  Resource resource_;
  size_t offset_ = 0;
  bool answered_later_ = false;
  IMPLEMENT_REFCOUNTING(ModernHandler);
};

// The older interface: ProcessRequest continues later, ReadResponse copies at once.
class LegacyHandler : public CefResourceHandler {
 public:
  explicit LegacyHandler(Resource resource) : resource_(std::move(resource)) {}
  bool ProcessRequest(CefRefPtr<CefRequest>, CefRefPtr<CefCallback> callback) override {
    // Returning true accepts the request, but the engine waits for Continue before it asks for the
    // headers.
    CefPostDelayedTask(
        TID_IO, [callback] { callback->Continue(); }, 10);
    return true;
  }
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& length, CefString&) override {
    response->SetStatus(200);
    response->SetMimeType(resource_.mime);
    // -1 means the length is unknown, so the body ends only when ReadResponse returns false.
    length = -1;
  }
  bool ReadResponse(void* data_out,
                    int bytes_to_read,
                    int& bytes_read,
                    CefRefPtr<CefCallback>) override {
    size_t left = resource_.body.size() - offset_;
    // At the end of the body this is 0, nothing is copied, and the return value below becomes
    // false, which completes the response.
    bytes_read = static_cast<int>(std::min<size_t>(left, static_cast<size_t>(bytes_to_read)));
    std::memcpy(data_out, resource_.body.data() + offset_, bytes_read);
    offset_ += bytes_read;
    return bytes_read > 0;
  }
  void Cancel() override {}

 private:
  Resource resource_;
  size_t offset_ = 0;
  IMPLEMENT_REFCOUNTING(LegacyHandler);
};

// One object plays client, request handler and resource handler. The resource hooks are expected
// on the IO thread while the tests run on the UI thread, so what Note writes is guarded by the
// mutex.
class RoutingClient : public TestClient,
                      public CefRequestHandler,
                      public CefResourceRequestHandler {
 public:
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

  CefRefPtr<CefResourceRequestHandler> GetResourceRequestHandler(CefRefPtr<CefBrowser>,
                                                                 CefRefPtr<CefFrame>,
                                                                 CefRefPtr<CefRequest> request,
                                                                 bool,
                                                                 bool,
                                                                 const CefString&,
                                                                 bool&) override {
    Note(request->GetURL().ToString());
    // Returning this object, not null, is what brings the request to the two hooks below.
    return this;
  }
  ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser>,
                                   CefRefPtr<CefFrame>,
                                   CefRefPtr<CefRequest> request,
                                   CefRefPtr<CefCallback> callback) override {
    std::string url = request->GetURL().ToString();
    // Checked before "async", so a URL with both words is cancelled. A cancelled request gets no
    // handler: the map has a body for cancel.js, and the page must still see an error.
    if (url.find("cancel") != std::string::npos)
      return RV_CANCEL;
    if (url.find("async") != std::string::npos) {
      // Continue comes 20 ms later from the file thread, not from the thread the hook ran on.
      CefPostDelayedTask(
          TID_FILE, [callback] { callback->Continue(); }, 20);
      return RV_CONTINUE_ASYNC;
    }
    return RV_CONTINUE;
  }
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser>,
                                                   CefRefPtr<CefFrame>,
                                                   CefRefPtr<CefRequest> request) override {
    // The whole URL must match a key exactly. Null leaves the request without an answer from the
    // client, which the tests expect to end in a load failure.
    auto it = resources.find(request->GetURL().ToString());
    if (it == resources.end())
      return nullptr;
    // Each request gets a new handler with its own copy of the resource, since a handler keeps a
    // read offset and can serve one body only.
    if (it->second.legacy)
      return new LegacyHandler(it->second);
    return new ModernHandler(it->second);
  }

  // Read by the hooks without the mutex, so fill it before opening a page.
  std::map<std::string, Resource> resources;
  std::mutex mutex;
  std::vector<std::string> requested;  // URLs the hooks saw
  bool all_on_io = true;

 private:
  void Note(const std::string& url) {
    std::lock_guard lock(mutex);
    requested.push_back(url);
    // Once a request is noted off the IO thread, this stays false.
    all_on_io = all_on_io && CefCurrentlyOn(TID_IO);
  }
};

class SchemeApp : public TestApp {
 public:
  void OnRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar) override {
    accepted_browser = registrar->AddCustomScheme("browser", 0);
    accepted_http = registrar->AddCustomScheme("http", 0);
    // The same name again, after the first call has taken it, to see a duplicate refused.
    accepted_twice = registrar->AddCustomScheme("browser", 0);
  }
  // Each flag starts at the opposite of what the test expects, so the test also fails if the
  // registration callback never runs.
  bool accepted_browser = false;
  bool accepted_http = true;
  bool accepted_twice = true;
};

CefRefPtr<SchemeApp> g_app;

class ResourceRoutingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    void* module = nullptr;
    // The engine module has to be loaded before CefInitialize, which in turn asks g_app for its
    // custom schemes.
    ASSERT_TRUE(cef_internal::LoadEngineModule(ENGINE_MODULE_PATH, &module));
    g_app = new SchemeApp();
    // Static, because CefMainArgs is given pointers to these and they must stay valid after setup
    // returns.
    static char arg0[] = "resource_routing_test";
    static char* argv[] = {arg0, nullptr};
    ASSERT_TRUE(CefInitialize(CefMainArgs(1, argv), CefSettings(), g_app.get(), nullptr));
    ASSERT_TRUE(CefRegisterRoutedUrlPrefix("http://cache"));
  }
  static void TearDownTestSuite() {
    CefShutdown();
    g_app = nullptr;
  }

  // Returns once the browser exists, not once the page has loaded; tests wait for a recorded event
  // with RunUntil.
  CefRefPtr<CefBrowser> Open(const std::string& url) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(window);
    CefWindowInfo info;
    info.SetAsChild(window, CefRect());
    return CefBrowserHost::CreateBrowserSync(info, client_, url, CefBrowserSettings(), nullptr,
                                             nullptr);
  }

  void TearDown() override {
    if (HasFailure()) {
      for (const std::string& e : client_->events)
        std::fprintf(stderr, "event: %s\n", e.c_str());
    }
  }

  void CloseAll() {
    // Iterates over a copy, because OnBeforeClose erases from client_->browsers while the browsers
    // close.
    for (const auto& browser : std::vector<CefRefPtr<CefBrowser>>(client_->browsers))
      browser->GetHost()->CloseBrowser(true);
    // The loop ends early when OnBeforeClose sees the last browser go; reaching the time limit is
    // a failure.
    ASSERT_TRUE(RunMessageLoopFor(20));
  }

  CefRefPtr<RoutingClient> client_ = new RoutingClient();
};

TEST_F(ResourceRoutingTest, SchemesAreRegisteredOnceAndNeverOverBuiltIns) {
  EXPECT_TRUE(g_app->accepted_browser);
  EXPECT_FALSE(g_app->accepted_http);
  EXPECT_FALSE(g_app->accepted_twice);
  EXPECT_FALSE(CefRegisterRoutedUrlPrefix("ftp://cache/"));
  EXPECT_FALSE(CefRegisterRoutedUrlPrefix("http://"));
}

TEST_F(ResourceRoutingTest, PageAndSubresourcesComeFromTheHooksInEveryWay) {
  // Larger than one read, so the body arrives in several pieces.
  const std::string big =
      "/*" + std::string(200000, ' ') + "*/ r.push('big' + " + std::to_string(200000) + ");";
  // Plain script tags run in document order, so r fills in the order of the tags even though some
  // answers are delayed. The last script then joins the entries into the title.
  client_->resources = {
      {"browser://local/index.html",
       {"text/html",
        "<title>start</title><script>var r = [];</script>"
        "<script src='browser://local/legacy.js'></script>"
        "<script src='browser://local/async.js'></script>"
        "<script src='http://cache/big.js'></script>"
        "<script src='browser://local/missing.js' onerror=\"r.push('missing failed')\"></script>"
        "<script src='browser://local/cancel.js' onerror=\"r.push('cancel failed')\"></script>"
        "<script>document.title = 'done ' + r.join(',');</script>"}},
      {"browser://local/legacy.js", {"text/javascript", "r.push('legacy');", true}},
      {"browser://local/async.js", {"text/javascript", "r.push('async');"}},
      {"browser://local/cancel.js", {"text/javascript", "r.push('not cancelled');"}},
      {"http://cache/big.js", {"text/javascript", big}},
  };
  CefRefPtr<CefBrowser> browser = Open("browser://local/index.html");
  // Waits for the prefix only, so a wrong list fails at the next line instead of running into the
  // timeout.
  ASSERT_TRUE(RunUntil([&] { return client_->SawPrefix("title done"); }));
  EXPECT_TRUE(client_->Saw("title done legacy,async,big200000,missing failed,cancel failed"));
  {
    std::lock_guard lock(client_->mutex);
    EXPECT_TRUE(client_->all_on_io);
    // The routed request reached the hooks with the address the page wrote.
    EXPECT_NE(
        std::find(client_->requested.begin(), client_->requested.end(), "http://cache/big.js"),
        client_->requested.end());
  }
  CloseAll();
}

TEST_F(ResourceRoutingTest, RoutedDocumentKeepsItsAddressAndItsRelativeLinksAreRouted) {
  client_->resources = {
      {"http://cache/dir/page.html",
       {"text/html", "<title>cache page</title><script src='sub.js'></script>"}},
      {"http://cache/dir/sub.js", {"text/javascript", "document.title = 'sub ran';"}},
  };
  CefRefPtr<CefBrowser> browser = Open("http://cache/dir/page.html");
  ASSERT_TRUE(RunUntil([&] { return client_->Saw("title sub ran"); }));
  EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), "http://cache/dir/page.html");
  EXPECT_TRUE(client_->Saw("load-start http://cache/dir/page.html"));
  CloseAll();
}

TEST_F(ResourceRoutingTest, RoutedAddressWithoutAnswerFailsWithItsOwnAddress) {
  // The client's map is empty here, so GetResourceHandler returns null for the page itself.
  CefRefPtr<CefBrowser> browser = Open("http://cache/none.html");
  ASSERT_TRUE(RunUntil([&] { return client_->SawPrefix("load-error"); }));
  EXPECT_TRUE(client_->Saw("load-error -6 ERR_FILE_NOT_FOUND http://cache/none.html"));
  CloseAll();
}

// A page under a routed address sees that address as its own, and reads routed
// addresses with fetch and XHR; so does a page of another origin.
TEST_F(ResourceRoutingTest, RoutedDocumentSeesItsOwnAddressAndReadsRoutedAddresses) {
  // XHR starts only after fetch has settled, so the order of the results is fixed. Failures are
  // pushed as text too, so the title gets set and shows which read failed.
  const std::string reads =
      "function done(){document.title='seen '+out.join(' | ');}"
      "fetch('http://cache/dir/data.txt').then(r=>r.text()).then(t=>{out.push('fetch '+t);},"
      "e=>{out.push('fetch failed');}).then(()=>{var x=new XMLHttpRequest();"
      "x.onload=()=>{out.push('xhr '+x.responseText);done();};"
      "x.onerror=()=>{out.push('xhr failed');done();};"
      "x.open('GET','http://cache/dir/data.txt');x.send();});";
  client_->resources = {
      {"http://cache/dir/page.html",
       {"text/html",
        "<title>cache page</title><script>var out=[location.href, location.origin, "
        "document.baseURI];" +
            reads + "</script>"}},
      {"http://cache/dir/data.txt", {"text/plain", "DATA"}},
      {"browser://local/other.html",
       {"text/html", "<title>other</title><script>var out=[location.href];" + reads + "</script>"}},
  };
  CefRefPtr<CefBrowser> browser = Open("http://cache/dir/page.html");
  ASSERT_TRUE(RunUntil([&] { return client_->SawPrefix("title seen"); }));
  EXPECT_TRUE(client_->Saw(
      "title seen http://cache/dir/page.html | http://cache | http://cache/dir/page.html | "
      "fetch DATA | xhr DATA"));
  EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), "http://cache/dir/page.html");
  // Without this, the wait below would be met at once by the first page's "title seen" event.
  client_->events.clear();
  browser->GetMainFrame()->LoadURL("browser://local/other.html");
  ASSERT_TRUE(RunUntil([&] { return client_->SawPrefix("title seen"); }));
  EXPECT_TRUE(client_->Saw("title seen browser://local/other.html | fetch DATA | xhr DATA"));
  CloseAll();
}

}  // namespace
