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

namespace {

// table64 narrowed to 32 bits, for the decoder's inner loop.
constexpr std::array<int32_t, 256> kValues = [] {
  std::array<int32_t, 256> values{};
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<int32_t>(QvBase64::table64[i]);
  return values;
}();

char Low8(int32_t v) {
  return static_cast<char>(static_cast<uint32_t>(v) & 0xFF);
}

}  // namespace

std::string QvBase64::decode64(std::string_view text) {
  const size_t n = text.size();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::string out;
  out.resize((n + 3) / 4 * 3);
  char* o = out.data();
  // A position past the end reads as the terminating NUL byte, whose value is -1.
  auto value = [&](size_t pos) -> int32_t { return pos < n ? kValues[in[pos]] : -1; };
  size_t pos = 0;
  // Whole groups of four alphabet characters: three bytes each, nothing to look at.
  for (; pos + 4 <= n; pos += 4) {
    const int32_t t0 = kValues[in[pos]], t1 = kValues[in[pos + 1]], t2 = kValues[in[pos + 2]],
                  t3 = kValues[in[pos + 3]];
    if ((t0 | t1 | t2 | t3) < 0)
      break;
    const uint32_t v = static_cast<uint32_t>(t0 << 18 | t1 << 12 | t2 << 6 | t3);
    o[0] = static_cast<char>(v >> 16);
    o[1] = static_cast<char>(v >> 8);
    o[2] = static_cast<char>(v);
    o += 3;
  }
  // From the first group with anything else in it on, every byte is weighed on its own.
  for (; pos < n; pos += 4) {
    const int32_t t0 = value(pos), t1 = value(pos + 1);
    *o++ = Low8((t0 << 2) + ((t1 >> 4) & 3));
    if (pos + 2 >= n)
      continue;
    if (in[pos + 2] == '=')
      break;
    const int32_t t2 = value(pos + 2);
    *o++ = Low8((t1 << 4) | ((t2 >> 2) & 0x0F));
    if (pos + 3 >= n)
      continue;
    if (in[pos + 3] == '=')
      break;
    *o++ = Low8((t2 << 6) | value(pos + 3));
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}
