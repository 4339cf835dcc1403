// Text helpers: Base64, URI escaping and the extension-to-mime-type table.
#pragma once

#include <cstddef>

#include "include/cef_base.h"
#include "include/cef_string.h"
#include "include/cef_values.h"

// Which escapes CefURIDecode turns back into characters. Combine with |.
enum cef_uri_unescape_rule_t {
  // Nothing is decoded.
  UU_NONE = 0,
  // Escapes that stand for ordinary characters are decoded; those for "/", "\\",
  // space, control characters and the URL's special characters stay.
  UU_NORMAL = 1 << 0,
  // Also decode "%20" to a space.
  UU_SPACES = 1 << 1,
  // Also decode "%2F" and "%5C".
  UU_PATH_SEPARATORS = 1 << 2,
  // Also decode the URL's special characters ("#", "%", "&", "+", "=", "?", ";", ":",
  // "@", "$", ",").
  UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS = 1 << 3,
  // Turn "+" into a space.
  UU_REPLACE_PLUS_WITH_SPACE = 1 << 4,
};

// Standard Base64 (with "=" padding) of size bytes at data.
CefString CefBase64Encode(const void* data, size_t data_size);

// The bytes of standard Base64 text; white space is skipped. Null when the text is not
// Base64 (a bad character, a bad length, or padding in the wrong place).
CefRefPtr<CefBinaryValue> CefBase64Decode(const CefString& data);

// Escapes text (as UTF-8) for use in a URL: letters, digits and "-_.!~*'()" stay, every
// other byte becomes "%XX". With use_plus a space becomes "+".
CefString CefURIEncode(const CefString& text, bool use_plus);

// Decodes "%XX" escapes as the rules allow. With convert_to_utf8 the decoded bytes are
// read as UTF-8 (bad sequences become U+FFFD); without it each byte is one character.
CefString CefURIDecode(const CefString& text,
                       bool convert_to_utf8,
                       cef_uri_unescape_rule_t unescape_rule);

// The mime type for a file extension (without the dot, any letter case), or an empty
// text when the table has none.
CefString CefGetMimeType(const CefString& extension);
