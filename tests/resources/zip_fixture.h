// Writes small zip files for the tests: named entries, optional password, stored or
// deflated.
#pragma once

#include <string>
#include <vector>

namespace velmora_test {

struct ZipEntry {
  std::string name;
  std::string data;
};

// Writes the entries in order to path. With a password each entry is encrypted with it.
// deflate = false stores the bytes as they are. False on failure.
bool WriteZip(const std::string& path,
              const std::vector<ZipEntry>& entries,
              const std::string& password = {},
              bool deflate = true);

// The bytes of a file, or empty.
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

// A fresh folder under /tmp, removed by the caller.
std::string MakeTempDir(const char* prefix);

}  // namespace velmora_test
