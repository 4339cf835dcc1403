/*
 * Exercises the Downloader against an HTTP server that runs in the same process on loopback. The
 * server answers from the default main context, so it makes progress only while that context is
 * iterated, which the helpers and the tests' own loops do. The request path selects the kind of
 * answer, from plain text to a redirect, a body cut short or one sent byte by byte. Download and
 * DownloadToFile turn the callbacks into an outcome that counts successes and failures, and the
 * tests check that the right handler ran once, with the expected body, name or error.
 */
#include "assistant/downloader.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include "assistant/staged_file.h"
#include "tests/config/temp_dir.h"
#include "tests/config/tripwire.h"

namespace {

// Bytes that no compressor makes smaller, the same in every run.
std::string Incompressible() {
  // The fixed seed makes each call return the same bytes, so the server's body and the test's
  // expected body can be built separately.
  GRand* rand = g_rand_new_with_seed(7);
  std::string bytes(20000, '\0');
  for (char& c : bytes)
    c = static_cast<char>(g_rand_int(rand));
  g_rand_free(rand);
  return bytes;
}

// An HTTP server on loopback, served by the test's main context.
class TestServer {
 public:
  // One entry per request in order of arrival, so a followed redirect leaves two.
  struct Seen {
    std::string path;
    std::string gateway;  // "X-GW-APP-ID", "(none)" when absent
  };

  // Port 0 lets the system choose a free port, which is then read back from the server's own
  // address. The handler is registered without a path and so gets every request; it is given this,
  // so the object must stay where it is.
  TestServer() {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server_, nullptr, &TestServer::Handle, this, nullptr);
    soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~TestServer() { g_object_unref(server_); }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  const std::vector<Seen>& seen() const { return seen_; }

 private:
  // Records the request, then chooses the answer by path; a path without a branch of its own is
  // echoed back with status 200.
  static void Handle(SoupServer*,
                     SoupServerMessage* msg,
                     const char* path,
                     GHashTable* query,
                     gpointer data) {
    auto* self = static_cast<TestServer*>(data);
    const char* gateway =
        soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "X-GW-APP-ID");
    // Recorded before the answer is built: "/cacheable" puts the count in its body, so the first
    // request reads "fresh 1" and the second "fresh 2".
    self->seen_.push_back({path, gateway ? gateway : "(none)"});
    SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
    const std::string p = path;
    // Copies the text, since the strings passed in are gone before libsoup sends the body.
    auto body = [&](guint status, const std::string& text) {
      soup_server_message_set_status(msg, status, nullptr);
      soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_COPY, text.data(),
                                       text.size());
    };
    if (p == "/missing") {
      body(SOUP_STATUS_NOT_FOUND, "no such thing");
    } else if (p == "/redirect") {
      // The redirect carries a name and a body of its own, so either would show in the outcome if
      // it were taken for the final answer.
      soup_message_headers_replace(out, "Content-Disposition",
                                   "attachment; filename=\"first.txt\"");
      body(SOUP_STATUS_FOUND, "body of the redirect");
      soup_message_headers_replace(out, "Location", "/dir/final");
    } else if (p == "/dir/final") {
      soup_message_headers_replace(out, "Content-Disposition",
                                   "attachment; filename=\"getXML4.txt\"");
      body(SOUP_STATUS_OK, "final body");
    } else if (p == "/cacheable") {
      // Allows caching for an hour, so a client that used a cache would show "fresh 1" twice.
      soup_message_headers_replace(out, "Cache-Control", "public, max-age=3600");
      body(SOUP_STATUS_OK, "fresh " + std::to_string(self->seen_.size()));
    } else if (p.starts_with("/typed/")) {
      // The media type the query asks for, and no Content-Disposition.
      const char* type =
          query ? static_cast<const char*>(g_hash_table_lookup(query, "type")) : nullptr;
      soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
      soup_server_message_set_response(msg, type ? type : "application/octet-stream",
                                       SOUP_MEMORY_STATIC, "typed", 5);
    } else if (p == "/empty") {
      body(SOUP_STATUS_OK, "");
    } else if (p == "/short" || p == "/unended") {
      // Framed by hand on the bare connection, which then closes: a body that stops
      // before the length the head announced, or a chunked body that stops inside a chunk.
      const std::string part(1000, 'x');
      std::string wire = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n";
      // "/short" announces 100000 bytes and sends 1000. "/unended" sends a whole chunk of 3e8 hex,
      // 1000 bytes, then announces another and stops after 500, with no closing zero chunk.
      wire += p == "/short" ? "Content-Length: 100000\r\n\r\n" + part
                            : "Transfer-Encoding: chunked\r\n\r\n3e8\r\n" + part + "\r\n3e8\r\n" +
                                  part.substr(0, 500);
      // Takes the connection away from libsoup, which then writes nothing more on it. The caller
      // owns the stream and has to release it.
      GIOStream* stream = soup_server_message_steal_connection(msg);
      g_output_stream_write_all(g_io_stream_get_output_stream(stream), wire.data(), wire.size(),
                                nullptr, nullptr, nullptr);
      g_io_stream_close(stream, nullptr, nullptr);
      g_object_unref(stream);
    } else if (p == "/trickle") {
      // The head, then one byte of the body every 7 s: each pause is well inside the
      // time-out, the whole body takes longer than it.
      GIOStream* stream = soup_server_message_steal_connection(msg);
      const std::string head =
          "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n"
          "Connection: close\r\n\r\n";
      g_output_stream_write_all(g_io_stream_get_output_stream(stream), head.data(), head.size(),
                                nullptr, nullptr, nullptr);
      // Lives on the heap because the timer outlasts this call; the last tick frees it.
      struct Trickle {
        GIOStream* stream;
        int sent = 0;
      };
      // Ticks come at about 7, 14, 21 and 28 s, on the default main context, so they need that
      // context to be iterated.
      g_timeout_add(
          7000,
          [](gpointer data) -> gboolean {
            auto* trickle = static_cast<Trickle*>(data);
            GOutputStream* out = g_io_stream_get_output_stream(trickle->stream);
            g_output_stream_write_all(out, &"abcd"[trickle->sent++], 1, nullptr, nullptr,
                                      nullptr);
            if (trickle->sent < 4)
              return G_SOURCE_CONTINUE;
            g_io_stream_close(trickle->stream, nullptr, nullptr);
            g_object_unref(trickle->stream);
            delete trickle;
            return G_SOURCE_REMOVE;
          },
          new Trickle{stream});
    } else if (p == "/gzip") {
      // Bytes that grow when compressed: the announced (encoded) length is larger than the
      // decoded body.
      const std::string plain = Incompressible();
      GZlibCompressor* gzip = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 9);
      // Twice the 20000 bytes plus 1024 leaves room for the grown output, so one convert call with
      // INPUT_AT_END takes it all.
      std::string packed(plain.size() * 2 + 1024, '\0');
      gsize read = 0, written = 0;
      g_converter_convert(G_CONVERTER(gzip), plain.data(), plain.size(), packed.data(),
                          packed.size(), G_CONVERTER_INPUT_AT_END, &read, &written, nullptr);
      g_object_unref(gzip);
      packed.resize(written);
      soup_message_headers_replace(out, "Content-Encoding", "gzip");
      soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
      soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_COPY,
                                       packed.data(), packed.size());
    } else if (p == "/big") {
      // A body of many buffers.
      std::string text;
      // Each line holds the next number, so a lost or swapped buffer would change the digest. The
      // loop stops once the text has reached 3 MiB.
      for (int i = 0; text.size() < 3 * 1024 * 1024; ++i)
        text += std::to_string(i) + "\n";
      body(SOUP_STATUS_OK, text);
    } else {
      body(SOUP_STATUS_OK, "path " + p);
    }
  }

  SoupServer* server_ = nullptr;
  int port_ = 0;
  std::vector<Seen> seen_;
};

// Counts the handler calls, so that none, one and two can be told apart, and keeps what the last
// call delivered.
struct Outcome {
  int successes = 0;
  int failures = 0;
  std::string body;
  std::string name;
  DownloadError error;
  std::thread::id thread;
};

// Starts a download on the calling thread and runs its thread-default main context until
// a handler has run (plus a moment, to catch a second call).
Outcome Download(const std::string& url, int limit_seconds = 10) {
  Outcome out;
  // Stays false unless a handler runs before asynchronousDownload has returned, which is told by
  // started still being false at that time.
  bool called_inside_start = false;
  bool started = false;
  Downloader::Create()->asynchronousDownload(
      url,
      [&](const DownloadError& e) {
        called_inside_start = !started;
        ++out.failures;
        out.error = e;
        out.thread = std::this_thread::get_id();
      },
      [&](std::string_view body, const std::string& name) {
        called_inside_start = !started;
        ++out.successes;
        out.body = body;
        out.name = name;
        out.thread = std::this_thread::get_id();
      });
  started = true;
  // Null when the thread has pushed no context; g_main_context_iteration then takes the global
  // default one. The same helper thus serves the test's thread and a worker with its own context.
  GMainContext* context = g_main_context_get_thread_default();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
  while (out.successes + out.failures == 0 && std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(context, FALSE))
      g_usleep(1000);
  }
  for (int i = 0; i < 50; ++i)
    g_main_context_iteration(context, FALSE);
  EXPECT_FALSE(called_inside_start) << url;
  return out;
}

class DownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("VELMORA_GATEWAY_ID", "4321", 1); }
  void TearDown() override { unsetenv("VELMORA_GATEWAY_ID"); }
};

// An HTTP error status is still a completed download: 404 ends in the success handler with its
// body, and an empty body counts as success too.
TEST_F(DownloaderTest, ErrorStatusBodiesReachTheSuccessHandler) {
  TestServer server;
  const Outcome missing = Download(server.Url("/missing"));
  EXPECT_EQ(missing.successes, 1);
  EXPECT_EQ(missing.failures, 0);
  EXPECT_EQ(missing.body, "no such thing");
  EXPECT_EQ(missing.name, "missing.txt");

  const Outcome empty = Download(server.Url("/empty"));
  EXPECT_EQ(empty.successes, 1);
  EXPECT_EQ(empty.body, "");
}

TEST_F(DownloaderTest, RedirectDeliversOnlyTheFinalResponse) {
  TestServer server;
  const Outcome out = Download(server.Url("/redirect"));
  EXPECT_EQ(out.successes, 1);
  EXPECT_EQ(out.body, "final body");
  EXPECT_EQ(out.name, "getXML4.txt");
  ASSERT_EQ(server.seen().size(), 2u);
  EXPECT_EQ(server.seen()[1].path, "/dir/final");
}

TEST_F(DownloaderTest, EveryRequestCarriesTheGatewayHeaderAndSkipsTheCache) {
  TestServer server;
  const Outcome first = Download(server.Url("/cacheable"));
  const Outcome second = Download(server.Url("/cacheable"));
  EXPECT_EQ(first.body, "fresh 1");
  EXPECT_EQ(second.body, "fresh 2");  // answered by the server again
  ASSERT_EQ(server.seen().size(), 2u);
  for (const auto& seen : server.seen())
    EXPECT_EQ(seen.gateway, "4321");
  // The setting is read at each download.
  setenv("VELMORA_GATEWAY_ID", "8765", 1);
  Download(server.Url("/cacheable"));
  EXPECT_EQ(server.seen().back().gateway, "8765");
}

TEST_F(DownloaderTest, SuggestedNameFallsBackToTheLastPathComponent) {
  TestServer server;
  // path is what the test asks for, seen_path what the server should get, without the query, and
  // name the suggested file name.
  struct Case {
    std::string path, seen_path, name;
  };
  const Case cases[] = {
      // A name without an extension gets the one of the media type (here text/plain).
      {"/Assistant_Manage_Interface_Tarnis/getXML4", "/Assistant_Manage_Interface_Tarnis/getXML4",
       "getXML4.txt"},
      {"/pkg/safe%20control.deb?v=2", "/pkg/safe%20control.deb", "safe control.deb"},
      // Characters that may not stand in an address are escaped before sending.
      {"/pkg/安全 控件.deb", "/pkg/%E5%AE%89%E5%85%A8%20%E6%8E%A7%E4%BB%B6.deb", "安全 控件.deb"},
      {"/folder/", "/folder/", ""},
  };
  for (const auto& c : cases) {
    const Outcome out = Download(server.Url(c.path));
    EXPECT_EQ(out.successes, 1) << c.path;
    EXPECT_EQ(out.name, c.name) << c.path;
    // Both sides are unescaped before comparing, so it does not matter whether the server reports
    // the path escaped. GLib allocates both copies, hence the g_free calls.
    char* unescaped_seen = g_uri_unescape_string(server.seen().back().path.c_str(), nullptr);
    char* unescaped_want = g_uri_unescape_string(c.seen_path.c_str(), nullptr);
    EXPECT_STREQ(unescaped_seen, unescaped_want) << c.path;
    g_free(unescaped_seen);
    g_free(unescaped_want);
  }
}

TEST_F(DownloaderTest, ANameWithoutExtensionTakesTheOneOfItsMediaType) {
  TestServer server;
  struct Case {
    std::string path, name;
  };
  // The type is matched without regard to case or parameters. A leading dot does not count as the
  // start of an extension, nor does a final dot with nothing behind it: ".profile" becomes
  // ".profile.txt" and "name." becomes "name..txt".
  const Case cases[] = {
      {"/typed/getXML4?type=text/plain", "getXML4.txt"},
      {"/typed/getXML4?type=TEXT/PLAIN", "getXML4.txt"},
      {"/typed/getXML4?type=text/plain;%20charset=utf-8", "getXML4.txt"},
      {"/typed/getXML4?type=application/xml", "getXML4.xml"},
      {"/typed/report?type=application/pdf", "report.pdf"},
      {"/typed/setup?type=application/vnd.debian.binary-package", "setup.deb"},
      // A type without a known extension, or a name that has one, stays as it is.
      {"/typed/blob?type=application/octet-stream", "blob"},
      {"/typed/getXML4.xml?type=text/plain", "getXML4.xml"},
      {"/typed/.profile?type=text/plain", ".profile.txt"},
      {"/typed/name.?type=text/plain", "name..txt"},
  };
  for (const auto& c : cases) {
    const Outcome out = Download(server.Url(c.path));
    EXPECT_EQ(out.successes, 1) << c.path;
    EXPECT_EQ(out.name, c.name) << c.path;
  }
}

TEST_F(DownloaderTest, ReceivedLengthCountsTheFinalBodyWithoutWarnings) {
  // Any GLib warning or critical while downloading (a signal libsoup does not have, say)
  // is a fault of ours.
  static int complaints = 0;
  // Static because the log handler is a plain C function and can capture nothing; reset here so
  // that a repeated run starts from zero.
  complaints = 0;
  const guint handler = g_log_set_handler(
      "GLib-GObject", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
      [](const char*, GLogLevelFlags, const char*, gpointer) { ++complaints; }, nullptr);
  TestServer server;
  struct Case {
    std::string path;
    int64_t length;
  };
  // The lengths are those of "final body", nothing, and "no such thing". Were the 20 bytes of the
  // redirect's own body counted as well, the first would be 30.
  const Case cases[] = {{"/redirect", 10}, {"/empty", 0}, {"/missing", 13}};
  for (const auto& c : cases) {
    auto downloader = Downloader::Create();
    bool done = false;
    downloader->asynchronousDownload(
        server.Url(c.path), [&](const DownloadError&) { done = true; },
        [&](std::string_view, const std::string&) { done = true; });
    while (!done)
      g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(downloader->receivedLength(), c.length) << c.path;
    EXPECT_EQ(static_cast<int64_t>(downloader->datas().size()), c.length) << c.path;
  }
  g_log_remove_handler("GLib-GObject", handler);
  EXPECT_EQ(complaints, 0);
}

// What a file download hands over, or its failure.
struct FileOutcome {
  int successes = 0;
  int failures = 0;
  DownloadError error;
  std::string name, md5, placed;
  // -1 until the success handler has run, so an empty body of size 0 is told from no body.
  int64_t size = -1;
};

// Everything is read from the StagedFile inside the handler, which gets it by reference. placed
// stays empty when PutInPlace reports failure. The file is put in place as "placed", whatever name
// was suggested.
FileOutcome DownloadToFile(const std::string& url, const std::string& folder) {
  FileOutcome out;
  Downloader::Create()->asynchronousDownloadToFile(
      url, folder,
      [&](const DownloadError& e) {
        ++out.failures;
        out.error = e;
      },
      [&](StagedFile& body, const std::string& name) {
        ++out.successes;
        out.name = name;
        out.md5 = body.Md5Hex();
        out.size = body.size();
        if (body.PutInPlace("placed"))
          out.placed = folder + "/placed";
      });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (out.successes + out.failures == 0 && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(out.successes + out.failures, 1) << url << ": no handler ran";
  return out;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted to be comparable with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// A body cut short is a failure, never a body, whether it goes to memory or to a file;
// the file is not left behind.
TEST_F(DownloaderTest, BodiesCutShortAreFailures) {
  TestServer server;
  TempDir folder;
  for (const char* path : {"/short", "/unended"}) {
    SCOPED_TRACE(path);
    const Outcome in_memory = Download(server.Url(path));
    EXPECT_EQ(in_memory.successes, 0);
    EXPECT_EQ(in_memory.failures, 1);
    EXPECT_EQ(in_memory.error.domain, "g-io-error-quark") << in_memory.error.message;
    const FileOutcome to_file = DownloadToFile(server.Url(path), folder.path());
    EXPECT_EQ(to_file.successes, 0);
    EXPECT_EQ(to_file.failures, 1);
    EXPECT_EQ(to_file.error.code, G_IO_ERROR_PARTIAL_INPUT) << to_file.error.message;
    // The folder is shared by both paths, so a file left by the first would also show in the
    // second round.
    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{});
  }
}

// The handlers may be replaced while the download runs: the ones set last end it, once.
// What arrived of a body cut short stays at hand after the failure.
TEST_F(DownloaderTest, HandlersSetWhileRunningEndTheDownload) {
  TestServer server;
  struct Case {
    const char* path;
    bool succeeds;
  };
  for (const Case& c : {Case{"/redirect", true}, Case{"/short", false}}) {
    SCOPED_TRACE(c.path);
    auto downloader = Downloader::Create();
    // first counts calls to the handlers given at the start and has to stay 0.
    int first = 0, successes = 0, failures = 0;
    std::string body;
    downloader->asynchronousDownload(
        server.Url(c.path), [&](const DownloadError&) { ++first; },
        [&](std::string_view, const std::string&) { ++first; });
    ASSERT_TRUE(downloader->success() && downloader->failure());
    // No main context iteration has run yet, so the replacement comes before the download could
    // call a handler.
    downloader->setSuccess([&](std::string_view got, const std::string&) {
      ++successes;
      body = got;
    });
    downloader->setFailure([&](const DownloadError&) { ++failures; });
    // first is counted here too, so that a call to a replaced handler ends the wait and fails
    // below rather than hanging.
    while (successes + failures + first == 0)
      g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(successes, c.succeeds ? 1 : 0);
    EXPECT_EQ(failures, c.succeeds ? 0 : 1);
    EXPECT_FALSE(downloader->success() || downloader->failure());
    if (c.succeeds) {
      EXPECT_EQ(downloader->datas(), body);
    }
    // Holds for failure as well: for "/short", what had arrived of the 1000 bytes can still be
    // read.
    EXPECT_EQ(static_cast<int64_t>(downloader->datas().size()), downloader->receivedLength());
  }
}

// A body whose content coding makes its announced length larger than the decoded body is
// whole, not cut short.
TEST_F(DownloaderTest, EncodedBodiesAreNotMeasuredAgainstTheirEncodedLength) {
  TestServer server;
  const Outcome out = Download(server.Url("/gzip"));
  EXPECT_EQ(out.successes, 1) << out.error.message;
  // Compares with the plain bytes, so the body has to arrive decoded as well as whole.
  EXPECT_EQ(out.body, Incompressible());
}

// A body going to a file arrives whole with its digest; the file is the body's, and only
// what the handler put in place stays. A folder that cannot take the file is a failure.
TEST_F(DownloaderTest, BodyToFileComesWithItsDigest) {
  TestServer server;
  TempDir folder;
  const FileOutcome out = DownloadToFile(server.Url("/big"), folder.path());
  ASSERT_EQ(out.successes, 1) << out.error.message;
  const std::string bytes = folder.Read("placed");
  EXPECT_EQ(out.size, static_cast<int64_t>(bytes.size()));
  EXPECT_GT(bytes.size(), 3u * 1024 * 1024);
  // The digest is computed again from the placed file, so it checks both the digest given to the
  // handler and the bytes on disk.
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> md5(g_checksum_new(G_CHECKSUM_MD5),
                                                             g_checksum_free);
  g_checksum_update(md5.get(), reinterpret_cast<const guchar*>(bytes.data()),
                    static_cast<gssize>(bytes.size()));
  EXPECT_EQ(out.md5, g_checksum_get_string(md5.get()));
  EXPECT_EQ(out.name, "big.txt");
  EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"placed"});

  const FileOutcome nowhere = DownloadToFile(server.Url("/big"), folder.File("no/such"));
  EXPECT_EQ(nowhere.failures, 1);
  EXPECT_EQ(nowhere.error.code, G_IO_ERROR_NOT_FOUND) << nowhere.error.message;
  EXPECT_NE(nowhere.error.message.find(folder.File("no/such")), std::string::npos);
}

TEST_F(DownloaderTest, UnreachableAndInvalidAddressesReachTheFailureHandler) {
  // A port that was just free: nothing listens there.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so sin_port is 0 and bind picks a free port; getsockname reads it back in network byte
  // order, hence ntohs.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), len), 0);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  const std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/x";

  // A refused connection, text that is no address, a scheme other than HTTP and an empty string.
  // Download also checks that none of them calls the handler before the start has returned.
  for (const std::string& url : {refused, std::string("not an address"),
                                 std::string("ftp://127.0.0.1/file"), std::string("")}) {
    const Outcome out = Download(url);
    EXPECT_EQ(out.failures, 1) << url;
    EXPECT_EQ(out.successes, 0) << url;
    EXPECT_FALSE(out.error.message.empty()) << url;
  }
}

TEST_F(DownloaderTest, HandlersRunOnTheThreadThatStartedTheDownload) {
  TestServer server;
  Outcome out;
  std::atomic<bool> done = false;
  // The server answers from this thread's default context while the worker downloads
  // with a context of its own.
  std::thread worker([&] {
    GMainContext* context = g_main_context_new();
    // Has to be pushed before the download starts, since Download iterates the thread-default
    // context and the handlers are to run there.
    g_main_context_push_thread_default(context);
    out = Download(server.Url("/missing"));
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    done = true;
  });
  // Taken before join, after which get_id no longer names the thread.
  const std::thread::id worker_id = worker.get_id();
  // The server lives on this thread's context, so it must be iterated while the worker waits for
  // an answer.
  while (!done) {
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(1000);
  }
  worker.join();
  EXPECT_EQ(out.successes, 1);
  EXPECT_EQ(out.thread, worker_id);
}

TEST_F(DownloaderTest, AServerThatNeverAnswersFailsAfterTwentySeconds) {
  Tripwire silent;
  const auto start = std::chrono::steady_clock::now();
  // The 40 s limit lies well beyond the expected 20 s, so the downloader's own time-out ends the
  // wait.
  const Outcome out = Download(silent.Url("/getXML4"), 40);
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(out.failures, 1);
  EXPECT_EQ(out.successes, 0);
  EXPECT_EQ(out.error.domain, g_quark_to_string(G_IO_ERROR));
  EXPECT_EQ(out.error.code, G_IO_ERROR_TIMED_OUT) << out.error.message;
  EXPECT_GE(seconds, 19.0);
  EXPECT_LT(seconds, 30.0);
}

// The time-out counts from the last progress, not from the start.
TEST_F(DownloaderTest, ABodyThatKeepsComingOutlastsTheTimeOut) {
  TestServer server;
  const auto start = std::chrono::steady_clock::now();
  // Four bytes 7 s apart take about 28 s, more than the 20 s time-out, while the limit of 60 s
  // leaves room.
  const Outcome out = Download(server.Url("/trickle"), 60);
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(out.failures, 0) << out.error.message;
  EXPECT_EQ(out.successes, 1);
  EXPECT_EQ(out.body, "abcd");
  EXPECT_GT(seconds, 20.0);
}

}  // namespace
