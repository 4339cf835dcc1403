// decode64 takes any text; encoding then decoding gives the bytes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "assistant/qv_base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string decoded = QvBase64::decode64(input);
  if (decoded.size() > (size / 4 + 1) * 3)
    std::abort();
  if (QvBase64::decode64(QvBase64::encode64(input)) != input)
    std::abort();
  return 0;
}
