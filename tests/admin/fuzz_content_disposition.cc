// Content-Disposition values as servers send them: the name found is never a path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "assistant/page_downloads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto name = AttachmentFileName(input)) {
    if (name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos)
      std::abort();
  }
  return 0;
}
