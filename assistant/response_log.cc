/*
 * Turns a response's header fields and body into one-line texts for the log. DataTextCapture
 * gathers the length, the first bytes and the last bytes of a body that comes in pieces, and its
 * Text hands them to the same DataText that whole data goes through, so both ways give the same
 * text for the same bytes.
 */
#include "assistant/response_log.h"

#include <glib.h>

#include <cstdio>

namespace {

// A shortened text shows 24 + 8 = 32 bytes, as many as the longest whole one: at length 33 just
// the 25th byte is left out.
constexpr size_t kWholeUpTo = 32;
constexpr size_t kHead = 24;
constexpr size_t kTail = 8;

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

void AppendHex(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
}

bool IsCookieField(const std::string& name) {
  return g_ascii_strcasecmp(name.c_str(), "Set-Cookie") == 0 ||
         g_ascii_strcasecmp(name.c_str(), "Set-Cookie2") == 0;
}

}  // namespace

std::string HeaderFieldsText(const std::map<std::string, std::string>& headers) {
  std::string out = "{";
  for (const auto& [name, value] : headers) {
    if (out.size() > 1)
      out += ' ';
    AppendQuoted(out, name);
    out += " = ";
    AppendQuoted(out, IsCookieField(name) ? std::string_view("(hidden)") : value);
    out += ';';
  }
  out += '}';
  return out;
}

std::string DataText(std::string_view data) {
  if (data.size() <= kWholeUpTo)
    return DataText(data.size(), data, {});
  return DataText(data.size(), data.substr(0, kHead), data.substr(data.size() - kTail));
}

std::string DataText(uint64_t length, std::string_view head, std::string_view tail) {
  std::string out = "{length = " + std::to_string(length) + ", bytes = 0x";
  if (length <= kWholeUpTo) {
    AppendHex(out, head.substr(0, static_cast<size_t>(length)));
  } else {
    AppendHex(out, head.substr(0, kHead));
    out += " ... ";
    AppendHex(out, tail.substr(tail.size() > kTail ? tail.size() - kTail : 0));
  }
  out += '}';
  return out;
}

void DataTextCapture::Add(std::string_view bytes) {
  length_ += bytes.size();
  // 32 bytes are kept, not 24, since the data may yet end within kWholeUpTo and be shown whole.
  if (head_.size() < kWholeUpTo)
    head_.append(bytes.substr(0, kWholeUpTo - head_.size()));
  // With "abcdef" kept and "ghij" added, the ten bytes are cut at the front to "cdefghij".
  tail_.append(bytes.size() > kTail ? bytes.substr(bytes.size() - kTail) : bytes);
  if (tail_.size() > kTail)
    tail_.erase(0, tail_.size() - kTail);
}

std::string DataTextCapture::Text() const {
  return DataText(length_, head_, tail_);
}
