// A stream whose bytes are produced as they are read (an archive entry unpacked piece by
// piece), safe to read from any thread. A read that returns 0 while Eof() is still 0 means
// the bytes turned out to be damaged: the stream has failed and hands out nothing more.
#pragma once

#include <cstdint>

#include "include/cef_stream.h"

namespace cef_internal {

class OnDemandStreamReader : public CefStreamReader {
 public:
  // The number of bytes from the position to the end, as announced before they exist.
  virtual int64_t Remaining() = 0;
  bool MayBlock() override { return true; }
};

}  // namespace cef_internal
