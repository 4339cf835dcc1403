// UTF-16 text of the engine layer. Native code works in UTF-8 and converts at each
// boundary through ToString() and the UTF-8 constructors.
#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

class CefString {
 public:
  CefString() = default;
  CefString(const char* utf8) { FromString(utf8 ? std::string_view(utf8) : std::string_view()); }
  CefString(const std::string& utf8) { FromString(utf8); }
  CefString(std::string_view utf8) { FromString(utf8); }
  CefString(const char16_t* utf16) : str_(utf16 ? utf16 : u"") {}
  CefString(std::u16string utf16) : str_(std::move(utf16)) {}

  // UTF-8 form. Unpaired surrogates become U+FFFD.
  std::string ToString() const;
  const std::u16string& ToString16() const { return str_; }
  // Replaces the text with the UTF-8 input. Invalid sequences become U+FFFD.
  void FromString(std::string_view utf8);
  void FromString16(std::u16string utf16) { str_ = std::move(utf16); }

  operator std::string() const { return ToString(); }
  operator std::u16string() const { return str_; }

  bool empty() const { return str_.empty(); }
  size_t length() const { return str_.length(); }
  size_t size() const { return str_.size(); }
  const char16_t* c_str() const { return str_.c_str(); }
  void clear() { str_.clear(); }

  friend bool operator==(const CefString& a, const CefString& b) { return a.str_ == b.str_; }
  friend std::strong_ordering operator<=>(const CefString& a, const CefString& b) {
    return a.str_ <=> b.str_;
  }

 private:
  std::u16string str_;
};

namespace cef_string_util {
// Converts UTF-8 to UTF-16; malformed input becomes U+FFFD per bad sequence.
std::u16string Utf8ToUtf16(std::string_view utf8);
// Converts UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
}  // namespace cef_string_util
