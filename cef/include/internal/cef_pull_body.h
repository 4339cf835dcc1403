// An optional face of a resource handler whose body is produced as it is read, by a
// stream that may be read from any thread: the engine hands the stream to the web engine,
// which pulls the bytes when it needs them, instead of collecting the whole body first.
#pragma once

#include <cstdint>

#include "include/cef_base.h"
#include "include/cef_stream.h"

class CefPullBody {
 public:
  // Called once the response headers are read and before any Read. On true, stream is
  // the rest of the body and size its length; a read of stream that returns 0 while its
  // Eof() is 0 means the body turned out damaged, and the load must fail. The handler is
  // then not read. On false the handler is read as usual.
  virtual bool TakePullBody(CefRefPtr<CefStreamReader>& stream, int64_t& size) = 0;

 protected:
  virtual ~CefPullBody() = default;
};
