// The one folder of the machine where the privileged helper keeps package copies.
//
// An installed helper keeps the copies of the packages its tools run on in
// <root>/var/lib/velmora/packages (root's, 0700; see helper_settings.h), one staging
// folder per copy (package_staging.h). Every helper of the machine shares it: the file
// "lock" in it is flocked while a copy's folder is made, copies are counted there, and at
// most kMaxStagedPackages exist at a time whoever made them. A staging folder that no
// living process holds is left over from a helper that has gone, however it ended; it is
// removed when the next helper starts and whenever copies are counted.
#pragma once

#include <memory>
#include <string>

#include "assistant/privileged/package_staging.h"
#include "assistant/privileged/unique_fd.h"

namespace privileged {

inline constexpr size_t kMaxStagedPackages = 8;  // copies for tools still running, machine-wide

class PackageStore {
 public:
  // Opens the folder at path (making it when missing, see OpenPrivateFolder) and removes
  // what is left over there; nullptr with `why` set when it cannot be trusted or locked.
  static std::unique_ptr<PackageStore> Open(const std::string& path, std::string& why);

  // A private copy of the package open on source whose MD5 is md5, when fewer than
  // kMaxStagedPackages copies exist; nullptr with `why` set otherwise.
  std::unique_ptr<StagedPackage> Stage(int source, const std::string& md5, std::string& why);

 private:
  PackageStore(std::string path, UniqueFd folder, UniqueFd lock);
  // With the lock held: removes left-over staging folders; answers how many remain.
  size_t Sweep();

  std::string path_;
  UniqueFd folder_, lock_;
};

}  // namespace privileged
