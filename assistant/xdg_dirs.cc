/*
 * Works out per-user folders from the environment and the user-dirs.dirs file, looked up afresh at
 * each call; the download lookup finds that file through the configuration lookup, and both fall
 * back to paths under HOME.
 */
#include "assistant/xdg_dirs.h"

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace {

std::string Home() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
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
    // The key includes the opening quote, so the length test keeps that quote from also passing as
    // the closing one.
    if (line.rfind(kKey, 0) != 0 || line.size() < kKey.size() + 1 || line.back() != '"')
      continue;
    std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    // With HOME=/home/u, "$HOME/Docs" becomes "/home/u/Docs"; "$HOMEX" fails both tests and is
    // skipped.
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
    // A later usable line replaces an earlier one.
    found = unescaped;
  }
  if (found.empty())
    found = Home() + "/Downloads";
  while (found.size() > 1 && found.back() == '/')
    found.pop_back();
  return found;
}
