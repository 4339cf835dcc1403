#include "engine/pull_input_stream.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "gtest/gtest.h"

namespace {

// Hands out its text in pieces; with fail_at it stops there without reaching its end.
// Every other piece is "there already", the others take a wait.
class PieceReader : public CefPullStream {
 public:
  PieceReader(std::string text, size_t fail_at) : text_(std::move(text)), fail_at_(fail_at) {}
  size_t Read(void* ptr, size_t size, size_t n) override {
    const size_t end = std::min(text_.size(), fail_at_);
    const size_t got = std::min({size * n, end - pos_, size_t{1000}});
    std::memcpy(ptr, text_.data() + pos_, got);
    pos_ += got;
    return got / size;
  }
  size_t ReadAvailable(void* ptr, size_t size) override {
    return (ready_ = !ready_) ? Read(ptr, 1, size) : 0;
  }
  int64_t Remaining() override { return static_cast<int64_t>(text_.size() - pos_); }
  int Seek(int64_t, int) override { return -1; }
  int64_t Tell() override { return static_cast<int64_t>(pos_); }
  int Eof() override { return pos_ >= text_.size(); }
  bool MayBlock() override { return true; }

 private:
  const std::string text_;
  const size_t fail_at_;
  size_t pos_ = 0;
  bool ready_ = false;
  IMPLEMENT_REFCOUNTING(PieceReader);
};

struct Outcome {
  std::string bytes;
  bool failed = false;
};

// Reads as the web engine does: asynchronously, from a main loop.
Outcome ReadAllAsync(GInputStream* stream) {
  struct State {
    GMainLoop* loop;
    GInputStream* stream;
    char buf[4096];
    Outcome out;
  } state{g_main_loop_new(nullptr, FALSE), stream, {}, {}};
  GAsyncReadyCallback on_read = nullptr;
  static GAsyncReadyCallback next;
  next = [](GObject* source, GAsyncResult* result, gpointer data) {
    auto* s = static_cast<State*>(data);
    GError* error = nullptr;
    const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    if (n <= 0) {
      s->out.failed = n < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA);
      g_clear_error(&error);
      g_main_loop_quit(s->loop);
      return;
    }
    s->out.bytes.append(s->buf, static_cast<size_t>(n));
    g_input_stream_read_async(s->stream, s->buf, sizeof(s->buf), G_PRIORITY_DEFAULT, nullptr, next,
                              s);
  };
  on_read = next;
  g_input_stream_read_async(stream, state.buf, sizeof(state.buf), G_PRIORITY_DEFAULT, nullptr,
                            on_read, &state);
  // A read that never ends fails the test after 10 s instead of holding it.
  bool timed_out = false;
  struct Guard {
    GMainLoop* loop;
    bool* timed_out;
  } guard{state.loop, &timed_out};
  const guint guard_source = g_timeout_add_seconds(
      10,
      [](gpointer data) -> gboolean {
        auto* g = static_cast<Guard*>(data);
        *g->timed_out = true;
        g_main_loop_quit(g->loop);
        return G_SOURCE_REMOVE;
      },
      &guard);
  g_main_loop_run(state.loop);
  if (!timed_out)
    g_source_remove(guard_source);
  EXPECT_FALSE(timed_out) << "the asynchronous read did not end within 10 s";
  g_main_loop_unref(state.loop);
  return state.out;
}

Outcome ReadAll(GInputStream* stream) {
  Outcome out;
  char buf[4096];
  while (true) {
    GError* error = nullptr;
    const gssize n = g_input_stream_read(stream, buf, sizeof(buf), nullptr, &error);
    if (n < 0) {
      out.failed = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA);
      g_error_free(error);
      break;
    }
    if (n == 0)
      break;
    out.bytes.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// The web engine reads the body through this stream: a clean end is the end of the
// body, and a reader that stops short must fail the read, never look like a short body.
TEST(PullInputStreamTest, EndsCleanOrFailsWhenTheReaderStopsShort) {
  const std::string text(5000, 'p');
  for (size_t fail_at : {size_t{5000}, size_t{2500}, size_t{0}}) {
    SCOPED_TRACE(fail_at);
    for (bool async : {false, true}) {
      SCOPED_TRACE(async ? "async" : "sync");
      GInputStream* check = engine::NewPullInputStream(new PieceReader(text, fail_at));
      const Outcome out = async ? ReadAllAsync(check) : ReadAll(check);
      EXPECT_EQ(out.bytes, text.substr(0, fail_at));
      EXPECT_EQ(out.failed, fail_at < text.size());
      g_object_unref(check);
    }
    GInputStream* stream = engine::NewPullInputStream(new PieceReader(text, fail_at));
    EXPECT_TRUE(g_input_stream_close(stream, nullptr, nullptr));
    // Closed, it holds the reader no more and reads nothing.
    char byte;
    EXPECT_EQ(g_input_stream_read(stream, &byte, 1, nullptr, nullptr), -1);
    g_object_unref(stream);
  }
}

}  // namespace
