/*
 * Works out where the helper's settings and package copies lie from the path of its own program,
 * and picks the tool's path out of the settings text. Both places hang off one root, so they move
 * together with the program.
 */
#include "assistant/privileged/helper_settings.h"

#include <sstream>

namespace privileged {

namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The <root> of a helper program at `program`; nullopt when it is at no installed place.
std::optional<std::string> SystemRoot(const std::string& program) {
  const std::string suffix = kHelperProgramSuffix;
  if (program.size() < suffix.size() ||
      program.compare(program.size() - suffix.size(), suffix.size(), suffix) != 0)
    return std::nullopt;
  // A program at /t followed by the suffix has the root "/t"; one at the suffix itself has the
  // root "", which is valid and not the same as nullopt.
  return program.substr(0, program.size() - suffix.size());
}

}  // namespace

std::optional<std::string> HelperSettingsPath(const std::string& program) {
  const auto root = SystemRoot(program);
  return root ? std::optional(*root + kHelperSettingsSuffix) : std::nullopt;
}

std::optional<std::string> HelperPackagesPath(const std::string& program) {
  const auto root = SystemRoot(program);
  return root ? std::optional(*root + kHelperPackagesSuffix) : std::nullopt;
}

std::string InstallerToolSetting(const std::string& text) {
  std::istringstream in(text);
  std::string line, tool;
  while (std::getline(in, line)) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#')
      continue;
    const size_t equals = trimmed.find('=');
    // Only the first '=' splits the line, so a value may contain more of them.
    if (equals != std::string::npos && Trim(trimmed.substr(0, equals)) == "installer_tool")
      tool = Trim(trimmed.substr(equals + 1));
  }
  return tool;
}

}  // namespace privileged
