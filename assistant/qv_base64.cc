#include "assistant/qv_base64.h"

std::string QvBase64::encode64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    const unsigned b0 = static_cast<unsigned char>(bytes[i]);
    const unsigned b1 = left > 1 ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    const unsigned b2 = left > 2 ? static_cast<unsigned char>(bytes[i + 2]) : 0;
    out.push_back(alphabet64[b0 >> 2]);
    out.push_back(alphabet64[((b0 << 4) & 0x30) | (b1 >> 4)]);
    out.push_back(left > 1 ? alphabet64[((b1 << 2) & 0x3C) | (b2 >> 6)] : '=');
    out.push_back(left > 2 ? alphabet64[b2 & 0x3F] : '=');
  }
  return out;
}

std::string QvBase64::decode64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  const size_t n = text.size();
  // A position past the end reads as the terminating NUL byte, whose value is -1.
  auto value = [&](size_t pos) -> int64_t {
    return pos < n ? table64[static_cast<unsigned char>(text[pos])] : -1;
  };
  auto low8 = [](int64_t v) { return static_cast<char>(static_cast<uint64_t>(v) & 0xFF); };
  for (size_t pos = 0; pos < n; pos += 4) {
    const int64_t t0 = value(pos), t1 = value(pos + 1);
    out.push_back(low8((t0 << 2) + ((t1 >> 4) & 3)));
    if (pos + 2 >= n)
      continue;
    if (text[pos + 2] == '=')
      break;
    const int64_t t2 = value(pos + 2);
    out.push_back(low8((t1 << 4) | ((t2 >> 2) & 0x0F)));
    if (pos + 3 >= n)
      continue;
    if (text[pos + 3] == '=')
      break;
    out.push_back(low8((t2 << 6) | value(pos + 3)));
  }
  return out;
}
