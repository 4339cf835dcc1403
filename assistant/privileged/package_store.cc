/*
 * Hands out private copies of packages from one folder that several helper processes share. Open
 * gets the folder, then its lock file, and sweeps; Stage checks the source, sweeps and counts
 * under the lock, makes a held folder, and fills it after letting the lock go. Two kinds of flock
 * work together: the one on the lock file puts counting and making in turn, and the one on a
 * staging folder tells a sweep that the folder is in use.
 */
#include "assistant/privileged/package_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "assistant/privileged/trusted_file.h"

namespace privileged {

namespace {

// Holds an exclusive flock on a descriptor while it lives.
class Locked {
 public:
  explicit Locked(int fd) : fd_(fd) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~Locked() { ::flock(fd_, LOCK_UN); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  int fd_;
};

struct DirClose {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The names of the staging folders in the folder open on fd.
std::vector<std::string> StagingNames(int fd) {
  std::vector<std::string> names;
  // closedir closes the descriptor the stream was given, so the stream gets a duplicate and fd
  // stays open. The duplicate shares fd's read position, hence the rewind: without it a second
  // sweep would begin where the first ended and find nothing.
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  std::unique_ptr<DIR, DirClose> dir(own >= 0 ? ::fdopendir(own) : nullptr);
  if (!dir) {
    if (own >= 0)
      ::close(own);
    return names;
  }
  ::rewinddir(dir.get());
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.rfind(kStagingPrefix, 0) == 0)
      names.push_back(name);
  }
  return names;
}

// Removes the staging folder `name` when nobody holds it; whether it is gone.
bool RemoveUnheld(int parent, const std::string& name) {
  UniqueFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid())
    return errno == ENOENT;
  // A refused lock means somebody holds the folder, so it stays and is counted. Once taken, the
  // lock lasts past the rmdir below, until folder closes.
  if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
    return false;
  std::unique_ptr<DIR, DirClose> dir(::fdopendir(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0)));
  while (dir) {
    const dirent* entry = ::readdir(dir.get());
    if (!entry)
      break;
    const std::string inside = entry->d_name;
    if (inside != "." && inside != "..")
      ::unlinkat(folder.get(), inside.c_str(), 0);  // only files are made in a staging folder
  }
  return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

PackageStore::PackageStore(std::string path, UniqueFd folder, UniqueFd lock)
    : path_(std::move(path)), folder_(std::move(folder)), lock_(std::move(lock)) {}

std::unique_ptr<PackageStore> PackageStore::Open(const std::string& path, std::string& why) {
  UniqueFd folder = OpenPrivateFolder(path, why);
  if (!folder.valid())
    return nullptr;
  UniqueFd lock(
      ::openat(folder.get(), "lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
  if (!lock.valid()) {
    why = "cannot open " + path + "/lock: " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<PackageStore> store(new PackageStore(path, std::move(folder), std::move(lock)));
  Locked hold(store->lock_.get());
  store->Sweep();
  return store;
}

size_t PackageStore::Sweep() {
  size_t remaining = 0;
  for (const std::string& name : StagingNames(folder_.get()))
    remaining += !RemoveUnheld(folder_.get(), name);
  return remaining;
}

std::unique_ptr<StagedPackage> PackageStore::Stage(int source,
                                                   const std::string& md5,
                                                   std::string& why) {
  if (!StagedPackage::Fits(source, why))
    return nullptr;
  std::unique_ptr<StagedPackage> staged;
  {
    // Counting and making happen under one lock: with seven copies left, two helpers counting at
    // once could otherwise both go ahead and end with nine.
    Locked hold(lock_.get());
    if (Sweep() >= kMaxStagedPackages) {
      why = "too many packages in use";
      return nullptr;
    }
    staged = StagedPackage::Make(path_, why);
  }
  // The copy itself is made without the lock: its folder already counts.
  if (!staged || !staged->Fill(source, md5, why))
    return nullptr;
  return staged;
}

}  // namespace privileged
