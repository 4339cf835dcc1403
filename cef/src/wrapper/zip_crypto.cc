#include "src/wrapper/zip_crypto.h"

#include <array>

namespace cef_internal {
namespace {

// The zip format's CRC-32 (polynomial 0xEDB88320), one byte at a time.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

inline uint32_t CrcByte(uint32_t crc, unsigned char b) {
  return kCrcTable[(crc ^ b) & 0xff] ^ (crc >> 8);
}

inline unsigned char KeyByte(uint32_t key2) {
  const uint32_t temp = (key2 | 2) & 0xffff;
  return static_cast<unsigned char>(((temp * (temp ^ 1)) >> 8) & 0xff);
}

// The three keys live in locals for the length of a call, so the loop runs in registers;
// each byte depends on the one before, so that is as fast as this cipher goes.
inline void UpdateKeys(uint32_t& k0, uint32_t& k1, uint32_t& k2, unsigned char plain) {
  k0 = CrcByte(k0, plain);
  k1 = (k1 + (k0 & 0xff)) * 134775813u + 1;
  k2 = CrcByte(k2, static_cast<unsigned char>(k1 >> 24));
}

}  // namespace

ZipCipher::ZipCipher(std::string_view password) : keys_{0x12345678u, 0x23456789u, 0x34567890u} {
  for (char c : password)
    UpdateKeys(keys_[0], keys_[1], keys_[2], static_cast<unsigned char>(c));
}

void ZipCipher::Decrypt(unsigned char* data, size_t size) {
  uint32_t k0 = keys_[0], k1 = keys_[1], k2 = keys_[2];
  for (size_t i = 0; i < size; ++i) {
    const unsigned char plain = data[i] ^ KeyByte(k2);
    data[i] = plain;
    UpdateKeys(k0, k1, k2, plain);
  }
  keys_[0] = k0;
  keys_[1] = k1;
  keys_[2] = k2;
}

void ZipCipher::Encrypt(unsigned char* data, size_t size) {
  uint32_t k0 = keys_[0], k1 = keys_[1], k2 = keys_[2];
  for (size_t i = 0; i < size; ++i) {
    const unsigned char plain = data[i];
    data[i] = plain ^ KeyByte(k2);
    UpdateKeys(k0, k1, k2, plain);
  }
  keys_[0] = k0;
  keys_[1] = k1;
  keys_[2] = k2;
}

}  // namespace cef_internal
