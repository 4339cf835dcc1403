/*
 * Implements the stream readers behind the CefStreamReader factories: one over bytes in memory,
 * one over a regular file and one that forwards to a handler of the application. The memory and
 * file readers guard their position with a lock, so each call is atomic, though a Seek followed by
 * a Read is not. CreateForData copies the caller's bytes into a counted object, and the memory
 * reader holds a reference to it for as long as it lives.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "include/cef_stream.h"
#include "src/wrapper/memory_stream_reader.h"

namespace cef_internal {

MemoryStreamReader::MemoryStreamReader(CefRefPtr<CefBaseRefCounted> owner,
                                       const unsigned char* data,
                                       size_t size)
    : owner_(std::move(owner)), data_(data), size_(size) {}

size_t MemoryStreamReader::Read(void* ptr, size_t size, size_t n) {
  if (size == 0 || n == 0 || !ptr)
    return 0;
  std::lock_guard<std::mutex> hold(lock_);
  // Dividing the rest by size avoids multiplying two numbers from the caller, which could
  // overflow. Only whole items count: with 10 bytes left and size 4, a request for 5 items gives
  // 2, and the last 2 bytes stay unread.
  const size_t items = std::min(n, (size_ - pos_) / size);
  if (items == 0)
    return 0;
  std::memcpy(ptr, data_ + pos_, items * size);
  pos_ += items * size;
  return items;
}

int MemoryStreamReader::Seek(int64_t offset, int whence) {
  std::lock_guard<std::mutex> hold(lock_);
  int64_t base;
  switch (whence) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = static_cast<int64_t>(pos_);
      break;
    case SEEK_END:
      base = static_cast<int64_t>(size_);
      break;
    default:
      return -1;
  }
  // Both values lie within a byte buffer's size, so neither sum can wrap around unless
  // offset is extreme; check before adding.
  if ((offset > 0 && base > INT64_MAX - offset) || (offset < 0 && base + offset < 0))
    return -1;
  const int64_t target = base + offset;
  // The end itself is a valid position, but nothing beyond it. With 10 bytes, SEEK_END with -3
  // gives 7, while SEEK_END with 1 gives 11 and fails. A failed seek leaves the position as it
  // was.
  if (target < 0 || static_cast<uint64_t>(target) > size_)
    return -1;
  pos_ = static_cast<size_t>(target);
  return 0;
}

void MemoryStreamReader::TakeRest(CefRefPtr<CefBaseRefCounted>& owner,
                                  const unsigned char*& data,
                                  size_t& size) {
  std::lock_guard<std::mutex> hold(lock_);
  // The pointer handed out is valid only while the caller holds this reference, which keeps the
  // reader and through it owner_ alive.
  owner = this;
  data = data_ ? data_ + pos_ : nullptr;
  size = size_ - pos_;
  pos_ = size_;
}

int64_t MemoryStreamReader::Tell() {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int64_t>(pos_);
}

int MemoryStreamReader::Eof() {
  std::lock_guard<std::mutex> hold(lock_);
  // Reports the end as soon as the position reaches it, without a failed read first. An empty
  // stream is at its end from the start.
  return pos_ >= size_ ? 1 : 0;
}

}  // namespace cef_internal

namespace {

// Holds a private copy of the bytes for CreateForData.
class CopiedBytes : public CefBaseRefCounted {
 public:
  explicit CopiedBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  const unsigned char* data() const {
    return reinterpret_cast<const unsigned char*>(bytes_.data());
  }
  size_t size() const { return bytes_.size(); }

 private:
  // Constant, so the buffer that data() points to is never reallocated.
  const std::string bytes_;
  IMPLEMENT_REFCOUNTING(CopiedBytes);
};

struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};

class FileStreamReader : public CefStreamReader {
 public:
  explicit FileStreamReader(FILE* file) : file_(file) {}

  size_t Read(void* ptr, size_t size, size_t n) override {
    if (size == 0 || n == 0 || !ptr)
      return 0;
    std::lock_guard<std::mutex> hold(lock_);
    return fread(ptr, size, n, file_.get());
  }
  int Seek(int64_t offset, int whence) override {
    std::lock_guard<std::mutex> hold(lock_);
    return fseeko(file_.get(), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
  }
  int64_t Tell() override {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int64_t>(ftello(file_.get()));
  }
  int Eof() override {
    std::lock_guard<std::mutex> hold(lock_);
    // Set only after a read has run into the end: having read exactly the last byte, this can
    // still be 0 until the next read.
    return feof(file_.get()) ? 1 : 0;
  }
  bool MayBlock() override { return true; }

 private:
  std::mutex lock_;
  std::unique_ptr<FILE, FileCloser> file_;
  IMPLEMENT_REFCOUNTING(FileStreamReader);
};

// Adds no lock of its own, so calls from several threads reach the handler unserialized. The
// handler must not be null; CreateForHandler checks that.
class HandlerStreamReader : public CefStreamReader {
 public:
  explicit HandlerStreamReader(CefRefPtr<CefReadHandler> handler) : handler_(handler) {}

  size_t Read(void* ptr, size_t size, size_t n) override { return handler_->Read(ptr, size, n); }
  int Seek(int64_t offset, int whence) override { return handler_->Seek(offset, whence); }
  int64_t Tell() override { return handler_->Tell(); }
  int Eof() override { return handler_->Eof(); }
  bool MayBlock() override { return handler_->MayBlock(); }

 private:
  const CefRefPtr<CefReadHandler> handler_;
  IMPLEMENT_REFCOUNTING(HandlerStreamReader);
};

}  // namespace

namespace cef_internal {

CefRefPtr<CefStreamReader> CreateStreamForOwnedBytes(std::string bytes) {
  CefRefPtr<CopiedBytes> owned = new CopiedBytes(std::move(bytes));
  // The pointer is taken from the counted object after the move. A short string keeps its
  // characters inside itself, so a pointer into the argument would dangle.
  return new MemoryStreamReader(owned.get(), owned->data(), owned->size());
}

}  // namespace cef_internal

CefRefPtr<CefStreamReader> CefStreamReader::CreateForFile(const CefString& file_name) {
  const std::string path = file_name.ToString();
  // An embedded null would end the path early at open(), and a different file than the one named
  // would be opened.
  if (path.empty() || path.find('\0') != std::string::npos)
    return nullptr;
  // Only regular files: a folder or a pipe is not something to serve or unpack.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // O_NONBLOCK lets the open of a pipe without a writer return at once, so that the type check
  // below gets its turn.
  if (fd < 0)
    return nullptr;
  struct stat st;
  // Asks the open descriptor, not the path, so the check applies to the very file that will be
  // read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  // Regular files ignore O_NONBLOCK, but clear it so reads behave plainly.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* file = fdopen(fd, "rb");
  // Until fdopen succeeds the descriptor has to be closed by hand; afterwards the FILE owns it and
  // FileCloser closes both.
  if (!file) {
    close(fd);
    return nullptr;
  }
  return new FileStreamReader(file);
}

// The bytes are copied, so the caller may free its buffer on return. Null data is accepted with
// size 0 and gives an empty stream.
CefRefPtr<CefStreamReader> CefStreamReader::CreateForData(const void* data, size_t size) {
  if (!data && size != 0)
    return nullptr;
  return cef_internal::CreateStreamForOwnedBytes(
      size ? std::string(static_cast<const char*>(data), size) : std::string());
}

CefRefPtr<CefStreamReader> CefStreamReader::CreateForHandler(CefRefPtr<CefReadHandler> handler) {
  if (!handler)
    return nullptr;
  return new HandlerStreamReader(handler);
}
