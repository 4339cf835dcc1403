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

uint32_t CrcByte(uint32_t crc, unsigned char b) {
  return kCrcTable[(crc ^ b) & 0xff] ^ (crc >> 8);
}

}  // namespace

ZipCipher::ZipCipher(std::string_view password) : keys_{0x12345678u, 0x23456789u, 0x34567890u} {
  for (char c : password)
    Update(static_cast<unsigned char>(c));
}

unsigned char ZipCipher::KeyByte() const {
  const uint32_t temp = (keys_[2] | 2) & 0xffff;
  return static_cast<unsigned char>(((temp * (temp ^ 1)) >> 8) & 0xff);
}

void ZipCipher::Update(unsigned char plain) {
  keys_[0] = CrcByte(keys_[0], plain);
  keys_[1] = (keys_[1] + (keys_[0] & 0xff)) * 134775813u + 1;
  keys_[2] = CrcByte(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
}

void ZipCipher::Decrypt(unsigned char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    data[i] ^= KeyByte();
    Update(data[i]);
  }
}

void ZipCipher::Encrypt(unsigned char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const unsigned char key = KeyByte();
    Update(data[i]);
    data[i] ^= key;
  }
}

}  // namespace cef_internal
