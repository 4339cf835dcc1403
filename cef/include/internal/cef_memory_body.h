// An optional second face of a resource handler whose body already lies in memory: the
// engine takes the bytes as they are, without the Read calls and their copies.
#pragma once

#include <cstddef>

#include "include/cef_base.h"

class CefMemoryBody {
 public:
  // Called once the response headers are read and before any Read. On true, data and
  // size are the whole rest of the body, kept alive by owner for as long as the caller
  // holds it, and the handler is not read; on false the handler is read as usual.
  virtual bool TakeMemoryBody(CefRefPtr<CefBaseRefCounted>& owner,
                              const void*& data,
                              size_t& size) = 0;

 protected:
  virtual ~CefMemoryBody() = default;
};
