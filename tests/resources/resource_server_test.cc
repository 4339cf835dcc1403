#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "include/wrapper/cef_resource_manager.h"
#include "shell/resource_hooks.h"
#include "shell/resource_setup.h"
#include "shell/stream_response.h"
#include "tests/resources/fetch_helper.h"
#include "tests/resources/test_engine.h"
#include "tests/resources/zip_fixture.h"

namespace {

namespace fs = std::filesystem;
using velmora_test::Fetch;
using velmora_test::FetchResult;
using velmora_test::WriteBytes;

constexpr char kPassword[] = "530184";

int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  // The search resumes one past each match, so overlapping matches count: "aa" occurs twice in
  // "aaa".
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++n;
  return n;
}

// A Resources folder with res.pak and cache/, a stand-in engine, and a resource manager
// set up the way the browser client sets it up.
class ResourceServerTest : public ::testing::Test {
 public:
  void SetUp() override {
    root_ = velmora_test::MakeTempDir("velmora-res");
    res_ = root_ + "/Resources";
    fs::create_directories(res_ + "/cache/img");
    // The variables have to be in place before StartServer runs the setup code; the 1 replaces
    // values inherited from the shell. Nothing here creates none.conf, so the settings path leads
    // to no file.
    setenv("VELMORA_RESOURCES", res_.c_str(), 1);
    setenv("VELMORA_SETTINGS", (root_ + "/none.conf").c_str(), 1);
    setenv("VELMORA_ARCHIVE_PASSWORD", kPassword, 1);
    // Files next to the archive and the cache folder that must never be served.
    WriteBytes(res_ + "/secret.txt", "SECRET");
    WriteBytes(root_ + "/outside.txt", "OUTSIDE");
    WriteBytes(res_ + "/cache/img/a.png", "PNGDATA");
    WriteBytes(res_ + "/cache/page.html", "<p>cached</p>");
    // A link whose path lies inside the cache but whose target lies outside it; the row for
    // link.txt expects no handler.
    fs::create_symlink(root_ + "/outside.txt", res_ + "/cache/link.txt");
  }
  void TearDown() override {
    // The order matters: the manager goes first and the flush lets running tasks end, and only
    // then do the variables and the folder they use disappear.
    manager_ = nullptr;
    engine_.Flush();
    unsetenv("VELMORA_RESOURCES");
    unsetenv("VELMORA_SETTINGS");
    unsetenv("VELMORA_ARCHIVE_PASSWORD");
    fs::remove_all(root_);
  }

  void WriteArchive(const std::vector<velmora_test::ZipEntry>& entries,
                    const std::string& password = kPassword) {
    ASSERT_TRUE(velmora_test::WriteZip(res_ + "/res.pak", entries, password));
  }

  void WriteStandardArchive() {
    // The entries cover separate cases: mixed case in Img/Logo.PNG, a space in a b.html, no
    // extension in noext, a media type answered with 206 in clip.webm, and zero bytes in
    // empty.txt, which is treated as missing.
    WriteArchive({{"index.html", "<p>home</p>"},
                  {"Img/Logo.PNG", "LOGO"},
                  {"app.js", "var a;"},
                  {"style.css", "p{}"},
                  {"noext", "plain"},
                  {"clip.webm", std::string(5000, 'w')},
                  {"movie.mp4", std::string(300, 'm')},
                  {"a b.html", "space"},
                  {"docs/readme.html", "readme"},
                  {"empty.txt", ""},
                  {"upload.html", "upload"}});
  }

  // Called from the test's own thread, as the client calls it from the UI thread.
  void StartServer() {
    manager_ = new CefResourceManager();
    SetupResourceManager(manager_);
    engine_.Flush();
  }

  FetchResult Get(const std::string& url,
                  const std::multimap<std::string, std::string>& headers = {}) {
    return Fetch(engine_, manager_, url, headers);
  }

  velmora_test::TestEngine engine_;
  std::string root_;
  std::string res_;
  CefRefPtr<CefResourceManager> manager_;
};

TEST_F(ResourceServerTest, RequestsMapToArchiveEntriesAndCacheFiles) {
  WriteStandardArchive();
  StartServer();
  // The cache's http addresses are declared to the engine, or they would go to the network.
  const std::vector<std::string> routed = engine_.RoutedPrefixes();
  EXPECT_NE(std::find(routed.begin(), routed.end(), "http://cache/"), routed.end());
  const std::string webm(5000, 'w');
  // Row order matters. The first row starts the load and waits for it; a missing entry placed
  // there would be claimed and then passed on, while after the load it is not claimed at all.
  // Cache rows with claimed true and status 0 were taken, looked up and then passed on.
  struct Case {
    const char* url;
    bool claimed;  // a provider took it and the engine waits for its answer
    int status;    // 0: no handler, the engine loads it itself
    const char* mime;
    std::string body;
  } cases[] = {
      {"browser://local/", true, 200, "text/html", "<p>home</p>"},
      {"browser://local/?tab=2", true, 200, "text/html", "<p>home</p>"},
      {"browser://local/#top", true, 200, "text/html", "<p>home</p>"},
      {"browser://local/index.html?v=3", true, 200, "text/html", "<p>home</p>"},
      {"browser://local/Img/Logo.PNG", true, 200, "image/png", "LOGO"},
      {"browser://local/app.js", true, 200, "text/javascript", "var a;"},
      {"browser://local/style.css", true, 200, "text/css", "p{}"},
      {"browser://local/noext", true, 200, "text/html", "plain"},
      {"browser://local/upload.html", true, 200, "text/html", "upload"},
      {"browser://local/movie.mp4", true, 200, "video/mp4", std::string(300, 'm')},
      {"browser://local/clip.webm", true, 206, "video/webm", webm},
      // Not claimed: the prefix is compared exactly.
      {"browser://LOCAL/index.html", false, 0, "", ""},
      {"browser://local", false, 0, "", ""},
      {"https://bank.example/login", false, 0, "", ""},
      // No entry once the archive is loaded: passed straight on to the engine.
      {"browser://local/docs/", false, 0, "", ""},
      {"browser://local/a%20b.html", false, 0, "", ""},
      {"browser://local/empty.txt", false, 0, "", ""},
      {"browser://local/missing.html", false, 0, "", ""},
      {"browser://local/../secret.txt", false, 0, "", ""},
      {"browser://local/%2e%2e/secret.txt", false, 0, "", ""},
      {"browser://local/docs/../index.html", false, 0, "", ""},
      // The cache folder.
      {"http://cache/img/a.png", true, 200, "image/png", "PNGDATA"},
      {"http://cache/page.html?x=1", true, 200, "text/html", "<p>cached</p>"},
      {"http://cache/missing.png", true, 0, "", ""},
      {"http://cache/img", true, 0, "", ""},
      {"http://cache/", true, 0, "", ""},
      {"http://cache/../secret.txt", true, 0, "", ""},
      {"http://cache/img/../../secret.txt", true, 0, "", ""},
      {"http://cache/img/../../../outside.txt", true, 0, "", ""},
      {"http://cache/%2e%2e/secret.txt", true, 0, "", ""},
      {"http://cache/..%2fsecret.txt", true, 0, "", ""},
      {"http://cache/link.txt", true, 0, "", ""},
      {"http://cache//etc/passwd", true, 0, "", ""},
      {"http://cacheX/img/a.png", false, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const FetchResult r = Get(c.url);
    EXPECT_EQ(r.before_load, c.claimed ? RV_CONTINUE_ASYNC : RV_CONTINUE);
    // Every request the engine waits for is answered exactly once.
    EXPECT_EQ(r.continued, c.claimed ? 1 : 0);
    EXPECT_EQ(r.cancelled, 0);
    EXPECT_EQ(r.has_handler, c.status != 0);
    // Without a handler the result keeps its defaults, 0 and empty strings, which is what the rows
    // with status 0 list.
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.mime_type, c.mime);
    EXPECT_TRUE(r.body == c.body) << r.body.size() << " bytes";
    if (c.status == 200) {
      EXPECT_EQ(r.status_text, "OK");
      EXPECT_EQ(r.headers.count("Content-Range"), 0u);
    }
  }
}

// Large entries are answered as they are unpacked (a very large one without being kept,
// read ahead on the FILE thread): the same bytes every time, and a damaged one fails its
// answer instead of ending short, then passes on like a missing entry.
TEST_F(ResourceServerTest, LargeEntriesStreamAndDamageFailsTheAnswer) {
  std::mt19937 random(7);
  // 17 << 20 is 17825792 bytes. Random letters from 26 carry about 4.7 bits each, so even
  // compressed, the 1 MiB page needs about 616000 bytes, and a spot 40000 bytes before its end
  // lies well inside its data.
  std::string huge(17 << 20, '\0');
  for (char& c : huge)
    c = static_cast<char>('a' + random() % 26);
  const std::string page = huge.substr(0, 1 << 20);
  WriteArchive({{"page.html", page}, {"huge.html", huge}, {"tail.txt", "TAIL"}});
  const std::string zip = res_ + "/res.pak";
  const std::string intact = velmora_test::ReadBytes(zip);
  StartServer();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (const auto& [url, body] :
         {std::pair<std::string, const std::string&>{"browser://local/page.html", page},
          std::pair<std::string, const std::string&>{"browser://local/huge.html", huge}}) {
      SCOPED_TRACE(url);
      const FetchResult r = Get(url);
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(r.body.size(), body.size());
      EXPECT_TRUE(r.body == body);
    }
  }

  // The same archive damaged near the end of each large entry.
  std::string damaged = intact;
  // Each entry's stored bytes end where the next entry's header (with its name) begins.
  const size_t page_at = damaged.find("huge.html", 100) - 40000;
  // A zip's central directory follows all entries, so the first match is the name in the header of
  // tail.txt itself, and 4000 bytes back lies in the data of huge.html.
  const size_t huge_at = damaged.find("tail.txt") - 4000;
  // Flipping one bit keeps the file length and offsets, so the archive still loads and only the
  // content of these entries is wrong.
  damaged[page_at] = static_cast<char>(damaged[page_at] ^ 0x10);
  damaged[huge_at] = static_cast<char>(damaged[huge_at] ^ 0x10);
  velmora_test::WriteBytes(zip, damaged);
  // The old manager holds a finished load; a fresh one reads the damaged file on its first
  // request.
  manager_ = nullptr;
  engine_.Flush();
  StartServer();
  for (const auto& [url, size] :
       {std::pair<std::string, size_t>{"browser://local/page.html", page.size()},
        std::pair<std::string, size_t>{"browser://local/huge.html", huge.size()}}) {
    SCOPED_TRACE(url);
    const FetchResult first = Get(url);
    // The status is given before the damage is reached, so the first answer is 200 with a short
    // body. By the second request the entry is known to be damaged and gets no handler.
    EXPECT_EQ(first.status, 200);
    EXPECT_LT(first.body.size(), size);
    const FetchResult again = Get(url);
    EXPECT_FALSE(again.has_handler);
  }
  EXPECT_EQ(Get("browser://local/tail.txt").body, "TAIL");
}

TEST_F(ResourceServerTest, MediaEntriesAnswerWholeEntryAsPartialContent) {
  WriteStandardArchive();
  StartServer();
  // The request's own range is not consulted: the answer always starts at byte 0.
  for (const char* range : {"", "bytes=1000-", "bytes=0-10"}) {
    SCOPED_TRACE(range);
    std::multimap<std::string, std::string> headers;
    if (*range)
      headers.insert({"Range", range});
    const FetchResult r = Get("browser://local/clip.webm", headers);
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(r.status_text, "Partial Content");
    ASSERT_EQ(r.headers.count("Content-Range"), 1u);
    // The last position is the size minus one: 5000 bytes give 0-4999, even when the request asked
    // for 1000- or 0-10.
    EXPECT_EQ(r.headers.find("Content-Range")->second, "bytes 0-4999/5000");
    ASSERT_EQ(r.headers.count("Content-Length"), 1u);
    EXPECT_EQ(r.headers.find("Content-Length")->second, "5000");
    // The body ends exactly where the announced range ends.
    EXPECT_EQ(r.body.size(), 5000u);
  }
}

TEST_F(ResourceServerTest, WaitingRequestsAreAnsweredInOrderOfArrival) {
  WriteStandardArchive();
  StartServer();
  std::vector<std::string> order;
  std::mutex order_lock;
  engine_.HoldFileThread();  // the archive load waits
  struct Pending {
    std::string url;
    CefRefPtr<CefRequest> request;
    CefRefPtr<velmora_test::RecordingCallback> callback;
    cef_return_value_t before;
  };
  std::vector<Pending> pending;
  for (const char* url : {"browser://local/style.css", "browser://local/nothere.js",
                          "browser://local/", "browser://local/app.js"}) {
    Pending p{url, velmora_test::MakeRequest(url),
              new velmora_test::RecordingCallback(url, &order, &order_lock), RV_CANCEL};
    p.before = velmora_test::StartRequest(engine_, manager_, p.request, p.callback);
    pending.push_back(p);
  }
  // Nothing is answered while the archive loads.
  for (const Pending& p : pending) {
    // The request for nothere.js waits as well: until the load ends, nobody can tell that the
    // archive lacks it.
    EXPECT_EQ(p.before, RV_CONTINUE_ASYNC) << p.url;
    EXPECT_EQ(p.callback->continued(), 0) << p.url;
  }
  engine_.ReleaseFileThread();
  engine_.Flush();
  ASSERT_EQ(order.size(), pending.size());
  for (size_t i = 0; i < pending.size(); ++i)
    EXPECT_EQ(order[i], pending[i].url);
  // The missing entry was passed on at that moment; the others were served.
  for (const Pending& p : pending) {
    const FetchResult r =
        velmora_test::FinishRequest(engine_, manager_, p.request, p.callback, p.before);
    EXPECT_EQ(r.has_handler, p.url != "browser://local/nothere.js") << p.url;
  }
  // After the load, requests are answered without waiting for the FILE thread.
  engine_.HoldFileThread();
  CefRefPtr<CefRequest> later = velmora_test::MakeRequest("browser://local/app.js");
  CefRefPtr<velmora_test::RecordingCallback> callback = new velmora_test::RecordingCallback();
  velmora_test::StartRequest(engine_, manager_, later, callback);
  // Steps the IO thread alone: the empty task runs after the request's own, and Flush would wait
  // for the held FILE thread.
  engine_.RunAndWait(TID_IO, [] {});
  EXPECT_EQ(callback->continued(), 1);
  engine_.ReleaseFileThread();
}

TEST_F(ResourceServerTest, MissingArchiveWarnsOnceAndPassesEveryRequestOn) {
  StartServer();
  // Capture starts after StartServer and still gets the message, because the load begins with the
  // first request and not with the setup.
  testing::internal::CaptureStderr();
  const FetchResult first = Get("browser://local/");
  const FetchResult second = Get("browser://local/index.html");
  // Appearing later changes nothing: the load is not retried.
  WriteStandardArchive();
  // By now res.pak is valid on disk, but this manager keeps its first outcome, so the request is
  // passed on unclaimed.
  const FetchResult third = Get("browser://local/index.html");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(log, "Failed to load archive file: " + res_ + "/res.pak"), 1) << log;
  // The first request waited for the load and was then passed on; later ones are passed
  // on at once.
  EXPECT_EQ(first.before_load, RV_CONTINUE_ASYNC);
  EXPECT_EQ(first.continued, 1);
  for (const FetchResult* r : {&second, &third}) {
    EXPECT_EQ(r->before_load, RV_CONTINUE);
    EXPECT_EQ(r->continued, 0);
  }
  for (const FetchResult* r : {&first, &second, &third})
    EXPECT_FALSE(r->has_handler);
  // The cache folder is unaffected.
  EXPECT_EQ(Get("http://cache/img/a.png").body, "PNGDATA");
}

TEST_F(ResourceServerTest, UnusableArchivesCountAsNotLoaded) {
  struct Case {
    const char* what;
    // The lambdas reach the fixture through t. From the test's own derived class, protected
    // members would not be reachable through a pointer to the base, so the fixture's members are
    // public.
    std::function<void(ResourceServerTest*)> make;
  } cases[] = {
      {"wrong password",
       [](ResourceServerTest* t) {
         t->WriteArchive({{"index.html", "x"}}, "999999");
       }},
      {"corrupt",
       [](ResourceServerTest* t) { WriteBytes(t->res_ + "/res.pak", "PK\x03\x04junk"); }},
      {"empty file", [](ResourceServerTest* t) { WriteBytes(t->res_ + "/res.pak", ""); }},
      {"no entries", [](ResourceServerTest* t) { t->WriteArchive({}); }},
      {"only folders and empty entries",
       [](ResourceServerTest* t) {
         t->WriteArchive({{"docs/", ""}, {"index.html", ""}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make(this);
    // Each case needs its own manager, because the outcome of a load stays with the manager that
    // ran it.
    StartServer();
    testing::internal::CaptureStderr();
    const FetchResult r = Get("browser://local/index.html");
    const FetchResult again = Get("browser://local/");
    const std::string log = testing::internal::GetCapturedStderr();
    // These files are found but yield no usable entry, so the message differs from the "Failed to
    // load" one for an absent file.
    EXPECT_EQ(Count(log, "Empty archive file: " + res_ + "/res.pak"), 1) << log;
    EXPECT_EQ(log.find(kPassword), std::string::npos);  // the secret never shows
    EXPECT_FALSE(r.has_handler);
    EXPECT_EQ(r.continued, 1);
    EXPECT_FALSE(again.has_handler);
    EXPECT_EQ(again.before_load, RV_CONTINUE);
    // Lets the old manager finish with res.pak before the next case overwrites it.
    manager_ = nullptr;
    engine_.Flush();
  }
}

TEST_F(ResourceServerTest, ProviderRemovedDuringLoadStopsItsRequestsAndDropsTheResult) {
  WriteStandardArchive();
  StartServer();
  engine_.HoldFileThread();
  CefRefPtr<CefRequest> request = velmora_test::MakeRequest("browser://local/");
  CefRefPtr<velmora_test::RecordingCallback> callback = new velmora_test::RecordingCallback();
  EXPECT_EQ(velmora_test::StartRequest(engine_, manager_, request, callback), RV_CONTINUE_ASYNC);
  // The client goes away: it removes every provider and releases the manager.
  manager_->RemoveAllProviders();
  // Lets the removal run on the IO thread; it alone must complete the waiting request, as the load
  // is still held.
  engine_.RunAndWait(TID_IO, [] {});
  EXPECT_EQ(callback->continued(), 1);
  // This second reference keeps the manager alive after manager_ is cleared, so the last check can
  // still ask it for a handler.
  CefRefPtr<CefResourceManager> gone = manager_;
  manager_ = nullptr;
  engine_.ReleaseFileThread();
  engine_.Flush();
  // The finished load reached no provider and answered nothing twice.
  EXPECT_EQ(callback->continued(), 1);
  EXPECT_EQ(callback->cancelled(), 0);
  engine_.RunAndWait(TID_IO,
                     [&] { EXPECT_FALSE(gone->GetResourceHandler(nullptr, nullptr, request)); });
}

TEST_F(ResourceServerTest, HooksPrintTraceLinesAroundTheManager) {
  WriteStandardArchive();
  StartServer();
  CefRefPtr<CefRequest> request =
      velmora_test::MakeRequest("browser://local/download.html?token=abc#f");
  CefRefPtr<velmora_test::RecordingCallback> callback = new velmora_test::RecordingCallback();
  CefRefPtr<CefRequest> plain = velmora_test::MakeRequest("https://bank.example/a.js");
  CefRefPtr<velmora_test::RecordingCallback> plain_callback = new velmora_test::RecordingCallback();
  testing::internal::CaptureStdout();
  cef_return_value_t result = RV_CANCEL;
  cef_return_value_t plain_result = RV_CANCEL;
  engine_.RunAndWait(TID_IO, [&] {
    result = ForwardBeforeResourceLoad(manager_, nullptr, nullptr, request, callback);
    plain_result = ForwardBeforeResourceLoad(manager_, nullptr, nullptr, plain, plain_callback);
  });
  // The first request waits for the archive; after this flush the load has ended and the missing
  // entry has been passed on, so no handler follows.
  engine_.Flush();
  engine_.RunAndWait(TID_IO, [&] {
    EXPECT_FALSE(ForwardGetResourceHandler(manager_, nullptr, nullptr, request));
    fflush(stdout);
  });
  const std::string out = testing::internal::GetCapturedStdout();
  char address[32];
  // The pointer is cut to its low 32 bits and printed without padding, to match the hook's output:
  // 0x7f1200ab34cd gives ab34cd.
  snprintf(address, sizeof(address), "%x",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(manager_.get())));
  EXPECT_EQ(result, RV_CONTINUE_ASYNC);
  EXPECT_EQ(plain_result, RV_CONTINUE);
  // The claimed request prints three lines before the other one's single line. URLs are cut at the
  // query, which keeps the token out of the output.
  const std::string expected = std::string("\n resource[") + address +
                               "] load is : browser://local/download.html\n"
                               "\n resource load is : browser://local/download.html\n"
                               "\n resource load is : 2\n" +
                               "\n resource[" + address +
                               "] load is : https://bank.example/a.js\n"
                               "GetResourceHandler [browser://local/download.html]\n";
  EXPECT_EQ(out, expected);
  EXPECT_EQ(out.find("token=abc"), std::string::npos);
}

TEST(StreamResponseTest, RangeHeaderLookupIgnoresNameCase) {
  struct Case {
    std::multimap<std::string, std::string> headers;
    bool found;
    const char* value;
  } cases[] = {
      {{{"Range", "bytes=1-"}}, true, "bytes=1-"},
      {{{"RANGE", "bytes=2-"}}, true, "bytes=2-"},
      {{{"range", ""}}, false, "unchanged"},
      {{{"Ranges", "x"}, {"X-Range", "y"}}, false, "unchanged"},
      {{}, false, "unchanged"},
  };
  for (const Case& c : cases) {
    // Preset so that a miss shows the output string was left alone. A header present with no value
    // counts as a miss too.
    std::string out = "unchanged";
    EXPECT_EQ(GetRequestRange(velmora_test::MakeRequest("browser://local/a", c.headers), out),
              c.found);
    EXPECT_EQ(out, c.value);
  }
  EXPECT_TRUE(IsCommonMediaType("audio/wav"));
  // The type must match exactly: letter case and parameters count. video/mp4 is not in the set,
  // which fits movie.mp4 being answered with 200 above.
  EXPECT_FALSE(IsCommonMediaType("video/mp4"));
  EXPECT_FALSE(IsCommonMediaType("Video/webm"));
  EXPECT_FALSE(IsCommonMediaType("video/webm; codecs=vp8"));
}

TEST(StreamResponseTest, ContentRangeForEmptyAndUnseekableStreams) {
  CefResponse::HeaderMap headers;
  // An empty stream has no last byte to name, so no header is added.
  HandleContentRange(CefStreamReader::CreateForData(nullptr, 0), headers);
  EXPECT_TRUE(headers.empty());
  CefRefPtr<CefStreamReader> one = CefStreamReader::CreateForData("x", 1);
  // Moves to the end first: the size must not depend on the current position, and the stream has
  // to be back at 0 for the body to be read whole.
  one->Seek(1, SEEK_SET);
  HandleContentRange(one, headers);
  EXPECT_EQ(headers.find("Content-Range")->second.ToString(), "bytes 0-0/1");
  EXPECT_EQ(one->Tell(), 0);
}

using StreamResponseDeathTest = ::testing::Test;

TEST(StreamResponseDeathTest, ContractChecks) {
  // EXPECT_DEATH runs its statement in a child process and matches the pattern against its stderr,
  // so the failed check does not end the test run. The capital R breaks the key's lower-case rule.
  EXPECT_DEATH(case_insensitive_headermap_key_eq("Range"),
               "Check failed: IsAsciiLower\\(lowercase_key_\\[i\\]\\)");
  EXPECT_DEATH(GetStreamResourceHandler(nullptr, CefStreamReader::CreateForData("x", 1)),
               "Check failed: request");
}

}  // namespace
