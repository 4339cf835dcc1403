#include "engine/pull_input_stream.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "gtest/gtest.h"

namespace {

// Hands out its text in pieces; with fail_at it stops there without reaching its end.
class PieceReader : public CefStreamReader {
 public:
  PieceReader(std::string text, size_t fail_at) : text_(std::move(text)), fail_at_(fail_at) {}
  size_t Read(void* ptr, size_t size, size_t n) override {
    const size_t end = std::min(text_.size(), fail_at_);
    const size_t got = std::min({size * n, end - pos_, size_t{1000}});
    std::memcpy(ptr, text_.data() + pos_, got);
    pos_ += got;
    return got / size;
  }
  int Seek(int64_t, int) override { return -1; }
  int64_t Tell() override { return static_cast<int64_t>(pos_); }
  int Eof() override { return pos_ >= text_.size(); }
  bool MayBlock() override { return true; }

 private:
  const std::string text_;
  const size_t fail_at_;
  size_t pos_ = 0;
  IMPLEMENT_REFCOUNTING(PieceReader);
};

struct Outcome {
  std::string bytes;
  bool failed = false;
};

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
    GInputStream* stream = engine::NewPullInputStream(new PieceReader(text, fail_at));
    const Outcome out = ReadAll(stream);
    EXPECT_EQ(out.bytes, text.substr(0, fail_at));
    EXPECT_EQ(out.failed, fail_at < text.size());
    EXPECT_TRUE(g_input_stream_close(stream, nullptr, nullptr));
    // Closed, it holds the reader no more and reads nothing.
    char byte;
    EXPECT_EQ(g_input_stream_read(stream, &byte, 1, nullptr, nullptr), -1);
    g_object_unref(stream);
  }
}

}  // namespace
