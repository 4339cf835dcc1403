/*
 * Converts between UTF-8 and UTF-16, the form CefString keeps its text in. Malformed input never
 * fails a conversion: each bad sequence becomes the replacement character U+FFFD, so the original
 * bytes cannot be recovered from the result.
 */
#include "include/cef_string.h"

namespace cef_string_util {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i]; advances i past what was consumed.
char32_t DecodeUtf8(std::string_view text, size_t& i) {
  // char may be signed, and a byte above 0x7F would then be negative in the comparisons below.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int extra = 0;
  char32_t cp = 0;
  // The smallest code point that needs this many bytes; anything below it was written in too long
  // a form.
  char32_t min = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    // A stray continuation byte or an invalid lead; one byte is consumed so that the caller's loop
    // moves on.
    ++i;
    return kReplacement;
  }
  size_t k = i + 1;
  for (int n = 0; n < extra; ++n, ++k) {
    // The byte that breaks the sequence is not consumed and is decoded afresh: E2 82 41 gives one
    // U+FFFD and then "A".
    if (k >= text.size() || (byte(k) & 0xC0) != 0x80) {
      i = k;  // consume the valid prefix as one bad sequence
      return kReplacement;
    }
    // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 3 * 64 + 0x29 = 0xE9.
    cp = (cp << 6) | (byte(k) & 0x3F);
  }
  i = k;
  // Refuses overlong forms (C0 80 gives 0, below 0x80), values past the end of Unicode, and
  // surrogates, which UTF-8 may not encode.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return kReplacement;
  return cp;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  // One UTF-16 unit per byte at most; written in place, ASCII without decoding.
  std::u16string out(utf8.size(), u'\0');
  size_t n = 0;
  for (size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      out[n++] = byte;
      ++i;
      continue;
    }
    const char32_t cp = DecodeUtf8(utf8, i);
    if (cp >= 0x10000) {
      // Splits the value into two halves of ten bits: U+1F600 leaves 0xF600, giving D83D and DE00.
      const char32_t v = cp - 0x10000;
      out[n++] = static_cast<char16_t>(0xD800 + (v >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out[n++] = static_cast<char16_t>(cp);
    }
  }
  // Cuts off the units left over where several bytes made fewer units.
  out.resize(n);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    // A run of ASCII is copied in one go.
    size_t run = i;
    while (run < utf16.size() && utf16[run] < 0x80)
      ++run;
    if (run > i) {
      const size_t old_size = out.size();
      out.resize(old_size + (run - i));
      char* target = out.data() + old_size;
      for (size_t k = i; k < run; ++k)
        *target++ = static_cast<char>(utf16[k]);
      i = run;
      if (i == utf16.size())
        break;
    }
    char32_t cp = utf16[i];
    // The bound on i + 1 is tested before the next unit is read, so a high surrogate at the very
    // end falls to the branch below.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      // Skips the low half; the loop's own step skips the high one.
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A surrogate without its partner has no valid UTF-8 form.
      cp = kReplacement;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      // Four, six and six bits: U+20AC becomes E2 82 AC.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace cef_string_util

std::string CefString::ToString() const {
  return cef_string_util::Utf16ToUtf8(str_);
}

void CefString::FromString(std::string_view utf8) {
  str_ = cef_string_util::Utf8ToUtf16(utf8);
}
