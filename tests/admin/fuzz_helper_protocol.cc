// Packets a client sends the privileged helper: whatever is decoded and agreed to names
// only the configured tool, the installer's word and the package slot.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "assistant/privileged/helper_protocol.h"
#include "assistant/privileged/request_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string packet(reinterpret_cast<const char*>(data), size);
  const auto request = privileged::DecodeRun(packet);
  if (!request)
    return 0;
  if (privileged::EncodeRun(*request) != packet)
    std::abort();  // a decoded request is the packet, word for word
  for (const bool descriptor : {false, true}) {
    std::string why;
    const auto checked = privileged::CheckRequest("/usr/bin/dpkg", *request, descriptor, why);
    if (!checked)
      continue;
    // Exactly the installer's word and the package slot, with the package handed over.
    if (checked->tool != "/usr/bin/dpkg" || !descriptor ||
        checked->args != std::vector<std::string>{"--install", privileged::kPackageArgument} ||
        !privileged::IsDigest(request->digest))
      std::abort();
  }
  return 0;
}
