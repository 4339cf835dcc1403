#include "base/xdg_dirs.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace {

std::string Home() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Whether path is the home folder itself or the file system's root, by name or, when it
// exists, by identity (a link to it, "$HOME/.").
bool IsHomeOrRoot(const std::string& path) {
  const std::string home = Home();
  return path == "/" || path == home || (!home.empty() && SameFile(path, home)) ||
         SameFile(path, "/");
}

}  // namespace

std::string UserConfigHome() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/')
    return config;
  return Home() + "/.config";
}

std::string UserDownloadDir() {
  std::ifstream in(UserConfigHome() + "/user-dirs.dirs");
  std::string line;
  std::string found;
  constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=\"";
  while (std::getline(in, line)) {
    if (line.rfind(kKey, 0) != 0 || line.size() < kKey.size() + 1 || line.back() != '"')
      continue;
    std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
      value = Home() + value.substr(5);
    else if (value.empty() || value[0] != '/')
      continue;
    // The format escapes '"', '\\', '`' and '$' with a backslash.
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size())
        ++i;
      unescaped += value[i];
    }
    found = unescaped;
  }
  while (found.size() > 1 && found.back() == '/')
    found.pop_back();
  // xdg-user-dirs names the home folder itself for a folder that is missing; downloads
  // never go there, where a name from a server could meet the user's own files.
  if (found.empty() || IsHomeOrRoot(found))
    found = Home() + "/Downloads";
  return found;
}
