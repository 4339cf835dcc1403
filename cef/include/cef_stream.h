// Readable byte streams over a file, a block of memory or a caller's handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "include/cef_base.h"
#include "include/cef_string.h"

// A source of bytes that a caller provides; the stream reader forwards to it.
class CefReadHandler : public virtual CefBaseRefCounted {
 public:
  // Reads up to size * n bytes; returns the number of whole items read.
  virtual size_t Read(void* ptr, size_t size, size_t n) = 0;
  // whence is SEEK_SET, SEEK_CUR or SEEK_END. Returns 0 on success.
  virtual int Seek(int64_t offset, int whence) = 0;
  virtual int64_t Tell() = 0;
  // Non-zero at the end of the data.
  virtual int Eof() = 0;
  // True when reads may block (a file), false for memory.
  virtual bool MayBlock() = 0;
};

// A stream reader. Its operations may be called from any thread, one caller at a time
// per reader being the usual case; each reader serialises its own calls.
class CefStreamReader : public virtual CefBaseRefCounted {
 public:
  // Over the file at file_name; null when it cannot be opened for reading.
  static CefRefPtr<CefStreamReader> CreateForFile(const CefString& file_name);
  // Over a copy of size bytes at data; null when data is null and size is not 0.
  static CefRefPtr<CefStreamReader> CreateForData(const void* data, size_t size);
  // Over a caller's handler; null when handler is null.
  static CefRefPtr<CefStreamReader> CreateForHandler(CefRefPtr<CefReadHandler> handler);

  // Reads up to size * n bytes into ptr; returns the number of whole items read.
  virtual size_t Read(void* ptr, size_t size, size_t n) = 0;
  // whence is SEEK_SET, SEEK_CUR or SEEK_END. Returns 0 on success, non-zero when the
  // position would leave the stream (the position is then unchanged).
  virtual int Seek(int64_t offset, int whence) = 0;
  virtual int64_t Tell() = 0;
  // Non-zero once a read has reached the end.
  virtual int Eof() = 0;
  virtual bool MayBlock() = 0;
};
