// A package copied into a private place before a tool runs as root on it.
//
// The copy is read from a descriptor the client handed over (never by a name), into the
// file "package" of a fresh folder that only the copying process may enter (0700, the file
// 0600). Its MD5 is taken of the bytes copied, which nobody else can change afterwards.
// The copy and its folder are removed when the StagedPackage goes.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace privileged {

inline constexpr off_t kMaxPackageBytes = off_t{1} << 30;

// The MD5 of the file open on fd, read from its start (32 lower-case hexadecimal digits),
// or "" when it cannot be read.
std::string DescriptorMD5(int fd);

class StagedPackage {
 public:
  // Copies the regular file open on source (from its start, whatever the descriptor's
  // offset) when it is at most kMaxPackageBytes long; the copy is kept only when its MD5 is
  // md5. nullptr with `why` set otherwise. `parent` is the folder the private folder is
  // made in.
  static std::unique_ptr<StagedPackage> Copy(int source,
                                             const std::string& md5,
                                             std::string& why,
                                             const std::string& parent = "/tmp");
  ~StagedPackage();
  StagedPackage(const StagedPackage&) = delete;
  StagedPackage& operator=(const StagedPackage&) = delete;

  const std::string& path() const { return path_; }

 private:
  explicit StagedPackage(std::string folder);

  std::string folder_;
  std::string path_;
};

}  // namespace privileged
