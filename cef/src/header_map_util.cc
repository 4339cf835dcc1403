/*
 * Looks up and changes headers by scanning the whole multimap with HeaderNameEquals, so names
 * differing only in ASCII case match.
 */
#include "src/header_map_util.h"

namespace cef_internal {
namespace {
char16_t AsciiLower(char16_t c) {
  // Only A to Z change, whatever the locale: 'Q' becomes 'q'.
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}
}  // namespace

bool HeaderNameEquals(const CefString& a, const CefString& b) {
  const std::u16string& x = a.ToString16();
  const std::u16string& y = b.ToString16();
  if (x.size() != y.size())
    return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (AsciiLower(x[i]) != AsciiLower(y[i]))
      return false;
  }
  return true;
}

CefString FindHeader(const CefHeaderMap& map, const CefString& name) {
  for (const auto& [key, value] : map) {
    if (HeaderNameEquals(key, name))
      return value;
  }
  return CefString();
}

void SetHeader(CefHeaderMap& map, const CefString& name, const CefString& value, bool overwrite) {
  bool present = false;
  for (auto it = map.begin(); it != map.end();) {
    if (HeaderNameEquals(it->first, name)) {
      present = true;
      if (overwrite) {
        // erase returns the next entry, so the ++it below must be skipped.
        it = map.erase(it);
        continue;
      }
    }
    ++it;
  }
  if (present && !overwrite)
    return;
  // Reached when the name was absent or its old values have just been erased.
  map.emplace(name, value);
}

}  // namespace cef_internal
