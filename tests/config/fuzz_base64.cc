// decode64 takes any text; encoding then decoding gives the bytes back; and the decoder,
// whose whole groups take a fast path, gives what weighing every byte on its own gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "assistant/qv_base64.h"

namespace {

// The decoding rules one byte at a time, as the header states them.
std::string Reference(std::string_view text) {
  std::string out;
  const size_t n = text.size();
  auto value = [&](size_t pos) -> int64_t {
    return pos < n ? QvBase64::table64[static_cast<unsigned char>(text[pos])] : -1;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string decoded = QvBase64::decode64(input);
  if (decoded.size() > (size / 4 + 1) * 3)
    std::abort();
  if (decoded != Reference(input))
    std::abort();
  if (QvBase64::decode64(QvBase64::encode64(input)) != input)
    std::abort();
  return 0;
}
