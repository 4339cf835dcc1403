#include "base/user_data.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "base/res_path.h"

namespace {

// Files of the bundle a new user folder starts with.
constexpr const char* kPrefilled[] = {"Rovel.db"};

std::string Home() {
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return home;
  const passwd* entry = ::getpwuid(::getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

std::string XdgFolder(const char* variable, const char* fallback) {
  if (const char* set = std::getenv(variable); set && *set == '/')
    return set;
  return Home() + fallback;
}

// Copies the bundle's file into the user's folder unless it is there already; a copy made
// at the same time by another process of the user's wins, whole.
void Prefill(const std::string& from, const std::string& to) {
  std::error_code error;
  if (std::filesystem::exists(to, error) || !std::filesystem::exists(from, error))
    return;
  const std::string temporary = to + ".new-" + std::to_string(::getpid());
  std::filesystem::remove(temporary, error);
  if (!std::filesystem::copy_file(from, temporary, error))
    return;
  ::chmod(temporary.c_str(), 0600);
  (void)::link(temporary.c_str(), to.c_str());  // never replaces a file already there
  ::unlink(temporary.c_str());
}

}  // namespace

std::string GetUserDataPath() {
  const std::string resources = GetResPath();
  if (std::getenv("VELMORA_RESOURCES") || ::access(resources.c_str(), W_OK) == 0)
    return resources;
  const std::string folder = XdgFolder("XDG_DATA_HOME", "/.local/share") + "/velmora/";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  ::chmod(folder.c_str(), 0700);
  for (const char* name : kPrefilled)
    Prefill(resources + name, folder + name);
  return folder;
}

std::string GetUserConfigPath() {
  return XdgFolder("XDG_CONFIG_HOME", "/.config") + "/velmora/";
}
