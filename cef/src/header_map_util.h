// Header multimap helpers shared by requests and responses. Header names compare
// without regard to ASCII letter case.
#pragma once

#include "include/cef_string.h"
#include "include/internal/cef_types.h"

namespace cef_internal {

bool HeaderNameEquals(const CefString& a, const CefString& b);
// The first value stored under name, or empty.
CefString FindHeader(const CefHeaderMap& map, const CefString& name);
// With overwrite, every value under name is replaced by this one; without it, nothing
// changes when the name is present.
void SetHeader(CefHeaderMap& map, const CefString& name, const CefString& value, bool overwrite);

}  // namespace cef_internal
