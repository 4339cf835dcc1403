// Packets a client sends the privileged helper: whatever is decoded and agreed to names
// only the configured tool, the installer's words and at most one package slot.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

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
    int slots = 0;
    for (const std::string& arg : checked->args) {
      slots += arg == privileged::kPackageArgument;
      if (arg != privileged::kPackageArgument && arg != "-pkg" && arg != "-target" &&
          arg != "LocalSystem")
        std::abort();
    }
    if (checked->tool != "/usr/bin/dpkg" || slots > 1 || (slots == 1) != descriptor ||
        (descriptor && !privileged::IsDigest(request->digest)))
      std::abort();
  }
  return 0;
}
