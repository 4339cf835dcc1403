// Base64 as the assistant reads and writes it.
//
// The encoder is standard Base64 with "=" padding. The decoder is lenient in a particular
// way that the configuration transfer and the pages' data addresses rely on: it never
// rejects input. Bytes outside the alphabet (line breaks, spaces, "=" in the first two
// places of a group) take part in the arithmetic with the value -1, and the first "=" in
// the third or fourth place of a group ends the whole decoding.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv_base64_internal {
inline constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::array<int64_t, 256> MakeTable() {
  std::array<int64_t, 256> table{};
  table.fill(-1);
  for (size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int64_t>(i);
  return table;
}

// Decodes the leading whole groups of four alphabet characters of text into out, three
// bytes a group, and answers how many characters it took (a multiple of four). Those
// characters are ASCII and hold no NUL; decoding what follows as text of its own and
// appending it gives what decode64 gives for the whole.
size_t DecodeWholeGroups(std::string_view text, char* out);
}  // namespace qv_base64_internal

class QvBase64 {
 public:
  QvBase64() = delete;

  static std::string encode64(std::string_view bytes);
  static std::string decode64(std::string_view text);

  // "A".."Z", "a".."z", "0".."9", "+", "/".
  static constexpr std::string_view alphabet64 = qv_base64_internal::kAlphabet;
  // Position of each byte value in alphabet64; -1 for every other byte, "=" and NUL too.
  static constexpr std::array<int64_t, 256> table64 = qv_base64_internal::MakeTable();
};
