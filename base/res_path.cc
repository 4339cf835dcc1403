/*
 * Derives the bundle's folders from the running executable's path, two levels up, unless the
 * environment names the resources folder, and cuts the last path segment out of an address.
 */
#include "base/res_path.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

std::string ExecutablePath() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0)
    return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string ParentFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return {};
  return path.substr(0, slash);
}

}  // namespace

std::string GetBundlePath() {
  const std::string bin = ParentFolder(ExecutablePath());
  if (bin.empty())
    return {};
  const std::string root = ParentFolder(bin);
  // "/opt/app/bin/x" gives "/opt/app/"; for "/bin/x" the parent is empty and stands for "/".
  return root.empty() ? std::string("/") : root + "/";
}

std::string GetResPath() {
  if (const char* dir = std::getenv("VELMORA_RESOURCES"); dir && *dir) {
    std::string path(dir);
    if (path.back() != '/')
      path += '/';
    return path;
  }
  return GetBundlePath() + "Resources/";
}

std::string getresname(const std::string& url) {
  // The query goes first so that its slashes don't count: "a/b.html?p=/c" gives "b.html".
  const std::string cut = url.substr(0, url.find('?'));
  const size_t slash = cut.find_last_of('/');
  if (slash == std::string::npos || slash + 1 == cut.size())
    return cut;
  return cut.substr(slash + 1);
}
