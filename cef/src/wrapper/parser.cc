/*
 * Converts text for the public parser functions: Base64 and percent escapes in both directions,
 * and file extensions to MIME types through a fixed table. The functions keep no state between
 * calls. Both encoders work on bytes, so text is taken in its UTF-8 form, and the decoders collect
 * bytes before they build a result. Damaged Base64 gives null as a whole, while a damaged percent
 * escape is copied through as it stands.
 */
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>

#include "include/cef_parser.h"

namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for whatever is outside the alphabet. That includes "=" and white space, so the decoder
// has to deal with those before it calls this.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

bool IsUnreservedForUri(unsigned char c) {
  return std::isalnum(c) ||
         std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
}

// Whether the decoded byte may replace its escape under the rules.
bool MayUnescape(unsigned char c, int rules) {
  if (c == '/' || c == '\\')
    return rules & UU_PATH_SEPARATORS;
  if (c == ' ')
    return rules & UU_SPACES;
  if (std::string_view("#%&+=?;:@$,").find(static_cast<char>(c)) != std::string_view::npos)
    return rules & UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS;
  // Control characters never come back: they would change what the text means.
  if (c < 0x20 || c == 0x7f)
    return false;
  // Letters, digits and bytes from 0x80 up end here, so the pieces of a multi-byte UTF-8 character
  // are decoded whichever rules are set.
  return true;
}

}  // namespace

CefString CefBase64Encode(const void* data, size_t data_size) {
  if (!data || data_size == 0)
    return CefString();
  const auto* in = static_cast<const unsigned char*>(data);
  std::string out;
  // Every started group of three bytes takes four symbols: 4 bytes need (4 + 2) / 3 * 4 = 8.
  out.reserve((data_size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < data_size; i += 3) {
    const unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += kBase64Alphabet[v & 63];
  }
  // One or two bytes are left over. The missing ones count as zero bits and their symbols become
  // "=": the single byte 0x41 gives v = 0x410000, symbols 16 and 16, and so "QQ==".
  if (i < data_size) {
    unsigned v = in[i] << 16;
    if (i + 1 < data_size)
      v |= in[i + 1] << 8;
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += i + 1 < data_size ? kBase64Alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return CefString(out);
}

CefRefPtr<CefBinaryValue> CefBase64Decode(const CefString& data) {
  const std::string text = data.ToString();
  std::string bytes;
  unsigned acc = 0;
  int bits = 0;
  size_t symbols = 0;
  size_t padding = 0;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)))
      continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int v = Base64Value(c);
    if (v < 0 || padding > 0)  // a bad character, or data after the padding
      return nullptr;
    ++symbols;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    // At most six bits are carried to the next symbol. Older bits in acc are shifted out or masked
    // off, so it never needs clearing.
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  // A lone symbol in the last group cannot carry a byte; padding, when present, must
  // complete the group.
  if (symbols % 4 == 1 || padding > 2 || (padding && (symbols + padding) % 4 != 0))
    return nullptr;
  // Unpadded text is accepted, and bits too few for a byte are dropped unchecked: "QQ", "QQ==" and
  // "QR==" all give the single byte 0x41.
  return CefBinaryValue::Create(bytes.data(), bytes.size());
}

// Escapes byte by byte, so one character may become several escapes: U+00E9 is C3 A9 in UTF-8 and
// gives "%C3%A9". A literal "+" is not unreserved and becomes "%2B", which keeps it apart from a
// space written as "+".
CefString CefURIEncode(const CefString& text, bool use_plus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text.ToString()) {
    if (IsUnreservedForUri(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ' && use_plus) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return CefString(out);
}

CefString CefURIDecode(const CefString& text,
                       bool convert_to_utf8,
                       cef_uri_unescape_rule_t unescape_rule) {
  const std::string in = text.ToString();
  const int rules = unescape_rule;
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '+' && (rules & UU_REPLACE_PLUS_WITH_SPACE)) {
      out += ' ';
      continue;
    }
    // An escape needs two characters after the "%", so one cut off at the end of the text stays
    // literal.
    if (c == '%' && rules != UU_NONE && i + 2 < in.size()) {
      const int hi = HexValue(in[i + 1]);
      const int lo = HexValue(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        const auto decoded = static_cast<unsigned char>(hi * 16 + lo);
        // Decoded bytes go straight to the output and are not looked at again: "%2541" can become
        // "%41" but not "A", and a "+" from "%2B" is not turned into a space.
        if (MayUnescape(decoded, rules)) {
          out += static_cast<char>(decoded);
          i += 2;
          continue;
        }
      }
    }
    out += c;
  }
  if (convert_to_utf8)
    return CefString(out);
  // Each byte stands for the character of the same number.
  std::u16string wide;
  wide.reserve(out.size());
  for (unsigned char b : out)
    wide += static_cast<char16_t>(b);
  return CefString(std::move(wide));
}

// The extension is expected without its dot and in any case: "HTML" matches, ".html" does not. An
// unknown one gives an empty string, which callers can use to choose their own default.
CefString CefGetMimeType(const CefString& extension) {
  static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
      {"html", "text/html"},
      {"htm", "text/html"},
      {"shtml", "text/html"},
      {"shtm", "text/html"},
      {"xhtml", "application/xhtml+xml"},
      {"xht", "application/xhtml+xml"},
      {"css", "text/css"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"xml", "text/xml"},
      {"txt", "text/plain"},
      {"text", "text/plain"},
      {"csv", "text/csv"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"jpe", "image/jpeg"},
      {"gif", "image/gif"},
      {"bmp", "image/bmp"},
      {"webp", "image/webp"},
      {"svg", "image/svg+xml"},
      {"svgz", "image/svg+xml"},
      {"ico", "image/vnd.microsoft.icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"webm", "video/webm"},
      {"weba", "audio/webm"},
      {"ogg", "audio/ogg"},
      {"oga", "audio/ogg"},
      {"opus", "audio/ogg"},
      {"ogv", "video/ogg"},
      {"ogm", "video/ogg"},
      {"wav", "audio/wav"},
      {"mp3", "audio/mpeg"},
      {"m4a", "audio/x-m4a"},
      {"flac", "audio/flac"},
      {"mp4", "video/mp4"},
      {"m4v", "video/mp4"},
      {"mpeg", "video/mpeg"},
      {"mpg", "video/mpeg"},
      {"pdf", "application/pdf"},
      {"wasm", "application/wasm"},
      {"zip", "application/zip"},
      {"gz", "application/gzip"},
      {"tgz", "application/gzip"},
      {"crx", "application/x-chrome-extension"},
  };
  std::string key = extension.ToString();
  for (char& c : key)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [ext, type] : kTable) {
    if (ext == key)
      return CefString(type);
  }
  return CefString();
}
