// A stream reader over bytes that another counted object keeps alive (a zip entry, a
// copied buffer). Reads never copy the bytes more than once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "include/cef_stream.h"

namespace cef_internal {

class MemoryStreamReader : public CefStreamReader {
 public:
  // data stays valid as long as owner lives; owner may be null for static data.
  MemoryStreamReader(CefRefPtr<CefBaseRefCounted> owner, const unsigned char* data, size_t size);

  size_t Read(void* ptr, size_t size, size_t n) override;
  int Seek(int64_t offset, int whence) override;
  int64_t Tell() override;
  int Eof() override;
  bool MayBlock() override { return false; }

  // Hands out the bytes from the position to the end without copying them, and moves
  // the position to the end. owner keeps the bytes alive (it is this reader).
  void TakeRest(CefRefPtr<CefBaseRefCounted>& owner, const unsigned char*& data, size_t& size);

 private:
  const CefRefPtr<CefBaseRefCounted> owner_;
  const unsigned char* const data_;
  const size_t size_;
  std::mutex lock_;
  size_t pos_ = 0;

  IMPLEMENT_REFCOUNTING(MemoryStreamReader);
};

// A memory stream over bytes it owns, taken without a copy.
CefRefPtr<CefStreamReader> CreateStreamForOwnedBytes(std::string bytes);

}  // namespace cef_internal
