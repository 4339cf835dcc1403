// Reading a file that outside hands may have replaced with something else: only a regular
// file is read, and it is opened without blocking, so a named pipe or a device in its
// place is refused at once instead of holding the caller up.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

struct RegularFileRead {
  std::optional<std::string> bytes;  // the whole file; nullopt when it was not read
  int open_error = 0;                // errno of a failed open (ENOENT: no file there)
  bool not_regular = false;          // there is something, but not a regular file
};

// The contents of the regular file at `path`, when it holds at most max_size bytes.
RegularFileRead ReadRegularFile(const std::string& path, size_t max_size);
