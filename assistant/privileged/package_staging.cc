/*
 * Copies a package from an open descriptor into a new folder and accepts the copy only if its MD5
 * is the expected one. Copy runs the whole path: Fits checks type and size, Make creates and locks
 * the folder, and Fill writes and digests the bytes. A StagedPackage owns its folder and file, so
 * dropping it, after use or after a failed Fill, removes both. These steps report failure as null
 * or false with the reason in why.
 */
#include "assistant/privileged/package_staging.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "assistant/privileged/unique_fd.h"

namespace privileged {

namespace {

struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string Hex(const unsigned char* bytes, unsigned size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < size; ++i) {
    // The high half goes first, so the byte 0x3f becomes "3f".
    hex += kHex[bytes[i] >> 4];
    hex += kHex[bytes[i] & 15];
  }
  return hex;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop moves on by what was taken.
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Reads with pread from offset 0, so the descriptor's own position neither matters nor moves. A
// failure gives "", while an empty file still gives a full digest.
std::string DescriptorMD5(int fd) {
  std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
  if (fd < 0 || !context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
    return "";
  char buffer[16 * 1024];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof(buffer), offset);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return "";
    if (n == 0)
      break;
    offset += n;
    if (EVP_DigestUpdate(context.get(), buffer, static_cast<size_t>(n)) != 1)
      return "";
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &size) != 1)
    return "";
  return Hex(digest, size);
}

StagedPackage::StagedPackage(std::string folder, UniqueFd hold)
    : folder_(std::move(folder)), path_(folder_ + "/package"), hold_(std::move(hold)) {}

// The file goes first because rmdir removes only an empty folder. hold_ is destroyed after this
// body, so the folder is still held during the removal.
StagedPackage::~StagedPackage() {
  ::unlink(path_.c_str());
  ::rmdir(folder_.c_str());
}

std::unique_ptr<StagedPackage> StagedPackage::Make(const std::string& parent, std::string& why) {
  // mkdtemp replaces the six X in place, so folder holds the real name afterwards.
  std::string folder = parent + "/" + kStagingPrefix + "XXXXXX";
  if (!::mkdtemp(folder.data())) {
    why = std::string("cannot make a staging folder: ") + std::strerror(errno);
    return nullptr;
  }
  UniqueFd hold(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!hold.valid() || ::flock(hold.get(), LOCK_EX | LOCK_NB) != 0) {
    // The reason is taken before rmdir, which may change errno.
    why = std::string("cannot hold the staging folder: ") + std::strerror(errno);
    ::rmdir(folder.c_str());
    return nullptr;
  }
  return std::unique_ptr<StagedPackage>(new StagedPackage(folder, std::move(hold)));
}

std::unique_ptr<StagedPackage> StagedPackage::Copy(int source,
                                                   const std::string& md5,
                                                   std::string& why,
                                                   const std::string& parent) {
  // Checking before Make means a refused source leaves no folder behind.
  if (!Fits(source, why))
    return nullptr;
  std::unique_ptr<StagedPackage> staged = Make(parent, why);
  if (!staged || !staged->Fill(source, md5, why))
    return nullptr;
  return staged;
}

bool StagedPackage::Fits(int source, std::string& why) {
  struct stat info {};
  if (::fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
    why = "the package is not a regular file";
    return false;
  }
  if (info.st_size > kMaxPackageBytes) {
    why = "the package is too large";
    return false;
  }
  return true;
}

bool StagedPackage::Fill(int source, const std::string& md5, std::string& why) {
  if (!Fits(source, why))
    return false;
  // O_EXCL fails if the file is already there, so a StagedPackage can be filled only once, even
  // when the first attempt broke off.
  UniqueFd copy(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
  if (!copy.valid() || ::fchmod(copy.get(), 0600) != 0 || !context ||
      EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
    why = "cannot make the staging copy";
    return false;
  }
  static thread_local char buffer[64 * 1024];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(source, buffer, sizeof(buffer), offset);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      why = std::string("cannot read the package: ") + std::strerror(errno);
      return false;
    }
    if (n == 0)
      break;
    offset += n;
    // A file that grows while it is copied stops at the limit.
    if (offset > kMaxPackageBytes) {
      why = "the package is too large";
      return false;
    }
    // The same buffer is written and digested, so the digest describes the copy even if the source
    // changes between reads.
    if (!WriteAll(copy.get(), buffer, static_cast<size_t>(n)) ||
        EVP_DigestUpdate(context.get(), buffer, static_cast<size_t>(n)) != 1) {
      why = "cannot write the staging copy";
      return false;
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  // The descriptor is released and closed by hand so that an error reported at close fails the
  // copy.
  if (EVP_DigestFinal_ex(context.get(), digest, &size) != 1 || ::close(copy.release()) != 0) {
    why = "cannot finish the staging copy";
    return false;
  }
  // Hex writes lower-case digits, so md5 must be lower-case too.
  if (Hex(digest, size) != md5) {
    why = "the package's digest differs from the request's";
    return false;
  }
  return true;
}

}  // namespace privileged
