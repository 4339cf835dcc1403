// The traditional zip password cipher (the one "zip -P" writes). The system's minizip is
// built without it, so entries are read raw and deciphered here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cef_internal {

class ZipCipher {
 public:
  // Size of the random header in front of every enciphered entry.
  static constexpr size_t kHeaderSize = 12;

  explicit ZipCipher(std::string_view password);

  // Deciphers / enciphers size bytes in place. Calls continue one another: a stream
  // may be deciphered in pieces.
  void Decrypt(unsigned char* data, size_t size);
  void Encrypt(unsigned char* data, size_t size);

 private:
  uint32_t keys_[3];
};

}  // namespace cef_internal
