// An optional face of a resource handler whose body is produced as it is read, by a
// stream that may be read from any thread: the engine hands the stream to the web engine,
// which pulls the bytes when it needs them, instead of collecting the whole body first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "include/cef_base.h"
#include "include/cef_stream.h"

// A stream whose bytes are produced as they are read (an archive entry unpacked piece by
// piece), safe to read from any thread. A read that returns 0 while Eof() is still 0 means
// the bytes turned out damaged: the stream has failed and hands out nothing more.
class CefPullStream : public CefStreamReader {
 public:
  // The number of bytes from the position to the end, as announced before they exist.
  virtual int64_t Remaining() = 0;
  // Like Read of single bytes, but only what is there without waiting: 0 when nothing
  // is (yet, or any more); Read tells which.
  virtual size_t ReadAvailable(void* ptr, size_t size) = 0;
  bool MayBlock() override { return true; }
};

class CefPullBody {
 public:
  // Called once the response headers are read and before any Read. On true, stream is
  // the rest of the body and size its length; a stream that fails means the body turned
  // out damaged, and the load must fail. The handler is then not read. On false the
  // handler is read as usual.
  virtual bool TakePullBody(CefRefPtr<CefPullStream>& stream, int64_t& size) = 0;

 protected:
  virtual ~CefPullBody() = default;
};
