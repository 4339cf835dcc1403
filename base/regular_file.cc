/*
 * Reads a whole file through one descriptor, so the type check, the size check and the bytes
 * concern the same file even if the path is replaced meanwhile.
 */
#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/unique_fd.h"

RegularFileRead ReadRegularFile(const std::string& path, size_t max_size) {
  RegularFileRead result;
  if (path.empty()) {
    result.open_error = ENOENT;
    return result;
  }
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    result.open_error = errno;
    return result;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    result.not_regular = true;
    return result;
  }
  // Too large a file leaves bytes unset with neither error field set.
  if (static_cast<uint64_t>(st.st_size) > max_size)
    return result;
  std::string bytes;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return result;
    if (got == 0)
      break;
    // The file may have grown since fstat, so the limit is tested again before each chunk is
    // added.
    if (bytes.size() + static_cast<size_t>(got) > max_size)
      return result;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  result.bytes = std::move(bytes);
  return result;
}
