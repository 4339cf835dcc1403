#include "assistant/qv_base64.h"

#include <bit>
#include <cstring>

std::string QvBase64::encode64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    const unsigned b0 = static_cast<unsigned char>(bytes[i]);
    const unsigned b1 = left > 1 ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    const unsigned b2 = left > 2 ? static_cast<unsigned char>(bytes[i + 2]) : 0;
    out.push_back(alphabet64[b0 >> 2]);
    out.push_back(alphabet64[((b0 << 4) & 0x30) | (b1 >> 4)]);
    out.push_back(left > 1 ? alphabet64[((b1 << 2) & 0x3C) | (b2 >> 6)] : '=');
    out.push_back(left > 2 ? alphabet64[b2 & 0x3F] : '=');
  }
  return out;
}

namespace {

// table64 narrowed to 32 bits, for the decoder's inner loop.
constexpr std::array<int32_t, 256> kValues = [] {
  std::array<int32_t, 256> values{};
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<int32_t>(QvBase64::table64[i]);
  return values;
}();

char Low8(int32_t v) {
  return static_cast<char>(static_cast<uint32_t>(v) & 0xFF);
}

}  // namespace

namespace {

// A group's three bytes as a little-endian word, the OR of one entry per character:
// each table holds its character's six bits where they land, and kInvalid for a byte
// outside the alphabet.
constexpr uint32_t kInvalid = 1u << 24;
struct GroupTables {
  std::array<uint32_t, 256> at[4];
};
constexpr GroupTables kGroup = [] {
  GroupTables t{};
  for (size_t c = 0; c < 256; ++c) {
    const int32_t v = kValues[c];
    if (v < 0) {
      for (auto& table : t.at)
        table[c] = kInvalid;
      continue;
    }
    const auto u = static_cast<uint32_t>(v);
    t.at[0][c] = u << 2;
    t.at[1][c] = (u >> 4) | (u & 0x0F) << 12;
    t.at[2][c] = (u >> 2) << 8 | (u & 0x03) << 22;
    t.at[3][c] = u << 16;
  }
  return t;
}();

uint32_t GroupWord(const unsigned char* in) {
  return kGroup.at[0][in[0]] | kGroup.at[1][in[1]] | kGroup.at[2][in[2]] | kGroup.at[3][in[3]];
}

}  // namespace

size_t qv_base64_internal::DecodeWholeGroups(std::string_view text, char* out) {
  const size_t n = text.size();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  size_t pos = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // While another group follows, four bytes are stored and the fourth is overwritten
    // by the next group.
    for (; pos + 8 <= n; pos += 4) {
      const uint32_t word = GroupWord(in + pos);
      if (word & kInvalid)
        return pos;
      std::memcpy(out, &word, sizeof(word));
      out += 3;
    }
  }
  for (; pos + 4 <= n; pos += 4) {
    const uint32_t word = GroupWord(in + pos);
    if (word & kInvalid)
      break;
    out[0] = static_cast<char>(word);
    out[1] = static_cast<char>(word >> 8);
    out[2] = static_cast<char>(word >> 16);
    out += 3;
  }
  return pos;
}

std::string QvBase64::decode64(std::string_view text) {
  const size_t n = text.size();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::string out;
  out.resize((n + 3) / 4 * 3);
  // Whole groups of four alphabet characters: three bytes each, nothing to look at.
  size_t pos = qv_base64_internal::DecodeWholeGroups(text, out.data());
  char* o = out.data() + pos / 4 * 3;
  // A position past the end reads as the terminating NUL byte, whose value is -1.
  auto value = [&](size_t at) -> int32_t { return at < n ? kValues[in[at]] : -1; };
  // From the first group with anything else in it on, every byte is weighed on its own.
  for (; pos < n; pos += 4) {
    const int32_t t0 = value(pos), t1 = value(pos + 1);
    *o++ = Low8((t0 << 2) + ((t1 >> 4) & 3));
    if (pos + 2 >= n)
      continue;
    if (in[pos + 2] == '=')
      break;
    const int32_t t2 = value(pos + 2);
    *o++ = Low8((t1 << 4) | ((t2 >> 2) & 0x0F));
    if (pos + 3 >= n)
      continue;
    if (in[pos + 3] == '=')
      break;
    *o++ = Low8((t2 << 6) | value(pos + 3));
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}
