// The bytes of the demo bank's packages, shared with the tests that check them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace demobank {

inline constexpr size_t kDefaultPackageSize = 64 * 1024;

// `size` bytes: the line "Velmora demo package <name>\n" repeated and cut.
inline std::string PackageBytes(std::string_view name, size_t size = kDefaultPackageSize) {
  const std::string line = "Velmora demo package " + std::string(name) + "\n";
  std::string bytes;
  bytes.reserve(size + line.size());
  while (bytes.size() < size)
    bytes += line;
  bytes.resize(size);
  return bytes;
}

}  // namespace demobank
