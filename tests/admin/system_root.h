// An installed privileged helper for one test: a system root of the test's own with
//   usr/libexec/velmora/velmora-privileged-helper   (a copy of the built helper)
//   etc/velmora/helper.conf                         (installer_tool = tools/installer)
//   tools/installer                                 (the stand-in installer)
// all root's and writable by nobody else, made under AdminRoots() and removed with
// everything in it. The helper keeps its package copies in var/lib/velmora/packages.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "assistant/privileged/trusted_file.h"
#include "tests/admin/admin_fixture.h"

namespace admin_test {

// Whether path and every folder above it are root's and writable by nobody else.
inline bool RootOnlyChain(std::filesystem::path path) {
  for (;; path = path.parent_path()) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != 0 ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
      return false;
    if (path == path.root_path())
      return true;
  }
}

// The folder the test system roots are made in: the build's own (VELMORA_ADMIN_ROOTS)
// where only root may change it and the folders above it, otherwise, wherever the tree
// lies, a folder of root's under /run that the tests make themselves. "" when neither is
// there.
inline std::string AdminRoots() {
  const std::filesystem::path build = VELMORA_ADMIN_ROOTS;
  if (RootOnlyChain(build))
    return build;
  const std::filesystem::path own = "/run/velmora-test-roots";
  if (::geteuid() == 0 && ::mkdir(own.c_str(), 0755) != 0 && errno != EEXIST)
    return "";
  return RootOnlyChain(own) ? own : std::filesystem::path();
}

class SystemRoot {
 public:
  explicit SystemRoot(long long tool_bytes = 1500) {
    const std::string roots = AdminRoots();
    std::string pattern = roots + "/root-XXXXXX";
    if (roots.empty() || !::mkdtemp(pattern.data()))
      return;
    path_ = pattern;
    ::chmod(path_.c_str(), 0755);
    for (const char* folder : {"usr/libexec/velmora", "etc/velmora", "tools"}) {
      std::filesystem::create_directories(File(folder));
    }
    helper_ = File("usr/libexec/velmora/velmora-privileged-helper");
    std::filesystem::copy_file(VELMORA_PRIVILEGED_HELPER, helper_);
    tool_ = File("tools/installer");
    InstallStandIn(tool_, tool_bytes);
    WriteSettings("installer_tool = " + tool_ + "\n");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_))
      ::chmod(
          entry.path().c_str(),
          entry.is_directory() || entry.path() == helper_ || entry.path() == tool_ ? 0755 : 0644);
  }
  ~SystemRoot() {
    std::error_code ignored;
    if (!path_.empty())
      std::filesystem::remove_all(path_, ignored);
  }
  SystemRoot(const SystemRoot&) = delete;
  SystemRoot& operator=(const SystemRoot&) = delete;

  // Empty when the root is usable; the reason otherwise (the folders above it are not
  // root's alone, or it could not be made).
  std::string Unusable() const {
    std::string why;
    if (path_.empty())
      return "cannot make a folder under " VELMORA_ADMIN_ROOTS " or /run/velmora-test-roots";
    return privileged::IsTrustedProgram(helper_, why) ? "" : why;
  }

  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // The helper's folder of package copies.
  std::string Packages() const { return File("var/lib/velmora/packages"); }
  void WriteSettings(const std::string& text) const {
    std::ofstream(File("etc/velmora/helper.conf"), std::ios::trunc) << text;
  }
  const std::string& path() const { return path_; }
  const std::string& helper() const { return helper_; }
  const std::string& tool() const { return tool_; }

 private:
  std::string path_, helper_, tool_;
};

}  // namespace admin_test
