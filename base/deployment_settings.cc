#include "base/deployment_settings.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "base/regular_file.h"
#include "base/res_path.h"
#include "base/user_data.h"

namespace velmora {
namespace {

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
    ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
    --e;
  return std::string(s.substr(b, e - b));
}

std::string EnvName(std::string_view key) {
  std::string name = "VELMORA_";
  for (char c : key)
    name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return name;
}

// The settings file's text; "" when there is none. Only a regular file is read (see
// ReadRegularFile): anything else in its place is logged and counts as no file.
std::string SettingsText(const std::string& path) {
  RegularFileRead file = ReadRegularFile(path, SIZE_MAX);
  if (file.open_error != 0 && file.open_error != ENOENT) {
    std::fprintf(stderr, "Velmora: cannot open the settings file %s: %s\n", path.c_str(),
                 std::strerror(file.open_error));
  } else if (file.not_regular) {
    std::fprintf(stderr, "Velmora: the settings file %s is not a regular file; it is not read\n",
                 path.c_str());
  }
  return file.bytes.value_or(std::string());
}

}  // namespace

std::string SettingsFilePath() {
  if (const char* file = std::getenv("VELMORA_SETTINGS"); file && *file)
    return file;
  // A system bundle carries no settings file (it would hold the deployment's secrets for
  // every user to read): each user keeps their own.
  const std::string bundled = GetBundlePath() + "velmora.conf";
  if (::access(bundled.c_str(), F_OK) == 0)
    return bundled;
  return GetUserConfigPath() + "velmora.conf";
}

std::optional<std::string> ReadSetting(std::string_view key) {
  if (const char* v = std::getenv(EnvName(key).c_str()))
    return std::string(v);
  std::istringstream in(SettingsText(SettingsFilePath()));
  std::string line;
  std::optional<std::string> found;
  while (std::getline(in, line)) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#')
      continue;
    const size_t eq = t.find('=');
    if (eq == std::string::npos)
      continue;
    if (Trim(std::string_view(t).substr(0, eq)) == key)
      found = Trim(std::string_view(t).substr(eq + 1));  // the last line wins
  }
  return found;
}

std::string ReadSettingOr(std::string_view key, std::string_view fallback) {
  auto v = ReadSetting(key);
  return v ? *v : std::string(fallback);
}

std::optional<std::string> ReadPathSetting(std::string_view key) {
  auto v = ReadSetting(key);
  if (!v || v->empty() || (*v)[0] == '/')
    return v;
  const std::string file = SettingsFilePath();
  const size_t slash = file.find_last_of('/');
  return slash == std::string::npos ? *v : file.substr(0, slash + 1) + *v;
}

}  // namespace velmora
