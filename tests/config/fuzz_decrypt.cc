// Configuration bodies from a server. The first byte chooses the path: 0 sends the rest
// through DecryptConfig (Base64, RSA, AES) under the test key; any other value n takes
// the next n bytes as key material and the rest as AES ciphertext, reaching the AES half
// and the text checks that random bodies cannot get past RSA to reach.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "assistant/config_decrypt.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("VELMORA_CONFIG_PRIVATE_KEY", VELMORA_TEST_KEYS "/config_key.der", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t material = data[0];
  const auto text = material == 0
                        ? DecryptConfig(rest)
                        : DecipherConfigPayload(rest.substr(0, material),
                                                rest.substr(std::min(material, rest.size())));
  // A result never holds a NUL and is never longer than its ciphertext.
  if (text && (text->find('\0') != std::string::npos || text->size() > size))
    std::abort();
  return 0;
}
