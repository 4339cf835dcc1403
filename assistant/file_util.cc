/*
 * Stateless helpers for files and text. Hashing opens a file, checks its type, feeds it block by
 * block to OpenSSL's MD5 and turns the digest into hexadecimal text, while two owning pointers
 * release the descriptor and the digest context on every return path. Whole-file reads and staged
 * writes are delegated, with their results reduced to an optional or a bool.
 */
#include "assistant/file_util.h"

#include "assistant/staged_file.h"
#include "base/regular_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct FdCloser {
  void operator()(int* fd) const {
    // A failed open is held as -1: there is nothing to close then, but the heap int still has to
    // be deleted.
    if (*fd >= 0)
      ::close(*fd);
    delete fd;
  }
};
using ScopedFd = std::unique_ptr<int, FdCloser>;

ScopedFd OpenFd(int fd) {
  return ScopedFd(new int(fd));
}

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

bool FindFile(const std::string& path) {
  if (path.empty())
    return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string intostring(int32_t value) {
  return std::to_string(value);
}

// search and replacement must not view text's own buffer, which each replacement rewrites and may
// reallocate.
std::string& replace_all_distinct(std::string& text,
                                  std::string_view search,
                                  std::string_view replacement) {
  if (search.empty())
    return text;
  // Resuming past the inserted text makes the loop end: "a" to "aa" in "aa" continues at 2, then
  // 4, and gives "aaaa".
  for (size_t pos = text.find(search); pos != std::string::npos;
       pos = text.find(search, pos + replacement.size())) {
    text.replace(pos, search.size(), replacement);
  }
  return text;
}

std::string& replace_all(std::string& text,
                         std::string_view old_value,
                         std::string_view new_value) {
  return replace_all_distinct(text, old_value, new_value);
}

std::optional<std::string> FileMD5HashCreateWithPath(const std::string& path, size_t chunk_size) {
  if (path.empty())
    return std::nullopt;
  // Only a regular file is read: opening without blocking, so a named pipe or a device
  // in its place never holds the caller up.
  ScopedFd fd = OpenFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st;
  // fstat examines the descriptor already open, so the file checked is the one read even if path
  // is replaced meanwhile.
  if (*fd < 0 || ::fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  if (chunk_size == 0)
    chunk_size = 8192;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
    return std::nullopt;
  std::vector<unsigned char> buffer(chunk_size);
  for (;;) {
    const ssize_t got = ::read(*fd, buffer.data(), buffer.size());
    if (got < 0) {
      // A signal interrupted the read before any byte arrived, so the same read is repeated and
      // the digest is unaffected.
      if (errno == EINTR)
        continue;
      return std::nullopt;  // also a folder: EISDIR
    }
    if (got == 0)
      break;
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(got)) != 1)
      return std::nullopt;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
    return std::nullopt;
  return LowerHex(digest, length);
}

std::string LowerHex(const unsigned char* bytes, size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(2 * size, '\0');
  for (size_t i = 0; i < size; ++i) {
    // High half first: 0xAF gives "a", then "f".
    text[2 * i] = kHex[bytes[i] >> 4];
    text[2 * i + 1] = kHex[bytes[i] & 0x0F];
  }
  return text;
}

std::string getFileMD5WithPath(const std::string& path) {
  return FileMD5HashCreateWithPath(path, 8192).value_or(std::string());
}

std::optional<std::string> ReadFileBytes(const std::string& path, size_t max_size) {
  return ReadRegularFile(path, max_size).bytes;
}

std::string LastPathComponent(std::string_view name) {
  const size_t slash = name.find_last_of('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned mode) {
  const size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string::npos)
    return false;
  // For "/a" the slash is at 0 and the text before it is empty, so the root is named explicitly.
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  return WriteStaged(folder, path.substr(slash + 1), bytes, mode, true) == 0;
}

std::optional<std::string> ServerFileName(std::string_view suggested) {
  std::string name = LastPathComponent(suggested);
  // With nothing but dots the search gives npos, and erase then removes the whole name: "a/.."
  // ends as nullopt, "a/.b" as "b".
  name.erase(0, name.find_first_not_of('.'));
  if (name.empty())
    return std::nullopt;
  return name;
}
