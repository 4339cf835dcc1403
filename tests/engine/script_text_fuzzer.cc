// Script strings in their JSON form, as a page's text reaches the engine: any bytes must
// be refused or read as valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/script_text.h"
#include "include/cef_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view json(reinterpret_cast<const char*>(data), size);
  if (auto text = engine::Utf8FromJsonString(json)) {
    // Valid UTF-8 (U+0000 included) comes back unchanged through UTF-16.
    if (cef_string_util::Utf16ToUtf8(cef_string_util::Utf8ToUtf16(*text)) != *text)
      std::abort();
  }
  engine::Utf16LengthOfUtf8(json);
  return 0;
}
