// A package copied into a private place before a tool runs as root on it.
//
// The copy is read from a descriptor the client handed over (never by a name), into the
// file "package" of a fresh folder that only the copying process may enter (0700, the file
// 0600). Its MD5 is taken of the bytes copied, which nobody else can change afterwards.
// The copy and its folder are removed when the StagedPackage goes. While it lives, the
// folder is held with an exclusive flock, so that a folder nobody holds is known to be
// left over from a process that has gone (see package_store.h).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "assistant/privileged/unique_fd.h"

namespace privileged {

inline constexpr off_t kMaxPackageBytes = off_t{1} << 30;
inline constexpr char kStagingPrefix[] = "velmora-package-";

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
  // An empty staging folder in parent, held; nullptr with `why` set when it cannot be made.
  static std::unique_ptr<StagedPackage> Make(const std::string& parent, std::string& why);
  // Whether source is a regular file of at most kMaxPackageBytes (`why` set when not).
  static bool Fits(int source, std::string& why);
  // Copies source into the folder as Copy does; false with `why` set otherwise (what was
  // copied goes with the StagedPackage).
  bool Fill(int source, const std::string& md5, std::string& why);

  ~StagedPackage();
  StagedPackage(const StagedPackage&) = delete;
  StagedPackage& operator=(const StagedPackage&) = delete;

  const std::string& path() const { return path_; }

 private:
  StagedPackage(std::string folder, UniqueFd hold);

  std::string folder_;
  std::string path_;
  UniqueFd hold_;  // the folder, flocked
};

}  // namespace privileged
