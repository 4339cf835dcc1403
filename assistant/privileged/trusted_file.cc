#include "assistant/privileged/trusted_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace privileged {

namespace {

bool RootOnly(const struct stat& info) {
  return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::vector<std::string> Steps(const std::string& path) {
  std::vector<std::string> steps;
  size_t start = 1;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    steps.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return steps;
}

// Opens every folder above the last step of path, one after the other from "/", and checks
// that each is root's and writable by nobody else; the descriptor of the last of them (an
// O_PATH one) with the steps, or an invalid descriptor with `why` set. With `make`, folders
// that are missing are made (root's, 0755); nobody else can make or change a name in a
// folder that only root may write.
UniqueFd OpenFoldersAbove(const std::string& path,
                          bool make,
                          std::vector<std::string>& steps,
                          std::string& why) {
  if (path.empty() || path[0] != '/') {
    why = path + " is not an absolute path";
    return {};
  }
  steps = Steps(path);
  for (const std::string& step : steps) {
    if (step.empty() || step == "." || step == "..") {
      why = path + " is not a plain absolute path";
      return {};
    }
  }
  UniqueFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::string walked;
  for (size_t i = 0;; ++i) {
    struct stat info {};
    if (!folder.valid() || ::fstat(folder.get(), &info) != 0) {
      why = "cannot open " + (walked.empty() ? std::string("/") : walked) + ": " +
            std::strerror(errno);
      return {};
    }
    if (!RootOnly(info)) {
      why = "the folder " + (walked.empty() ? std::string("/") : walked) +
            " may be changed by others than root";
      return {};
    }
    if (i + 1 == steps.size())
      return folder;
    walked += "/" + steps[i];
    if (make && ::mkdirat(folder.get(), steps[i].c_str(), 0755) == 0)
      ::fchmodat(folder.get(), steps[i].c_str(), 0755, AT_SYMLINK_NOFOLLOW);
    folder.reset(
        ::openat(folder.get(), steps[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid() && (errno == ELOOP || errno == ENOTDIR)) {
      why = walked + " is not a folder (symbolic links are not followed)";
      return {};
    }
  }
}

// Opens the file at path with `flags` after checking every folder above it and the file
// itself.
UniqueFd OpenChecked(const std::string& path, int flags, std::string& why) {
  std::vector<std::string> steps;
  const UniqueFd folder = OpenFoldersAbove(path, false, steps, why);
  if (!folder.valid())
    return {};
  UniqueFd file(::openat(folder.get(), steps.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
  if (!file.valid()) {
    why = "cannot open " + path + ": " +
          (errno == ELOOP ? std::string("a symbolic link") : std::strerror(errno));
    return {};
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    why = path + " is not a regular file";
    return {};
  }
  if (!RootOnly(info)) {
    why = path + " may be changed by others than root";
    return {};
  }
  return file;
}

}  // namespace

UniqueFd OpenTrustedFile(const std::string& path, std::string& why) {
  return OpenChecked(path, O_RDONLY | O_NOCTTY | O_NONBLOCK, why);
}

bool IsTrustedProgram(const std::string& path, std::string& why) {
  const UniqueFd program = OpenChecked(path, O_PATH, why);
  if (!program.valid())
    return false;
  struct stat info {};
  if (::fstat(program.get(), &info) != 0 || (info.st_mode & S_IXUSR) == 0) {
    why = path + " is not executable";
    return false;
  }
  return true;
}

UniqueFd OpenPrivateFolder(const std::string& path, std::string& why) {
  std::vector<std::string> steps;
  const UniqueFd above = OpenFoldersAbove(path, true, steps, why);
  if (!above.valid())
    return {};
  const char* name = steps.back().c_str();
  ::mkdirat(above.get(), name, 0700);
  UniqueFd folder(::openat(above.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!folder.valid() || ::fstat(folder.get(), &info) != 0) {
    why = "cannot open " + path + ": " +
          (errno == ELOOP || errno == ENOTDIR ? std::string("not a folder") : std::strerror(errno));
    return {};
  }
  if (info.st_uid != 0 || ((info.st_mode & 07777) != 0700 && ::fchmod(folder.get(), 0700) != 0)) {
    why = path + " is not root's alone";
    return {};
  }
  return folder;
}

}  // namespace privileged
