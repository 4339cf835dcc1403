// The privileged helper's own settings: a root-owned file outside the user's bundle.
//
// An installed helper lives at <root>/usr/libexec/velmora/velmora-privileged-helper and
// reads <root>/etc/velmora/helper.conf and keeps package copies in
// <root>/var/lib/velmora/packages (<root> is "" on an installed system, a folder of
// its own in tests). The file holds "key = value" lines ("#" starts a comment line); the
// one key read is installer_tool, the absolute path of the only program the helper runs.
#pragma once

#include <optional>
#include <string>

namespace privileged {

inline constexpr char kHelperProgramSuffix[] = "/usr/libexec/velmora/velmora-privileged-helper";
inline constexpr char kHelperSettingsSuffix[] = "/etc/velmora/helper.conf";
inline constexpr char kHelperPackagesSuffix[] = "/var/lib/velmora/packages";

// The settings file of a helper program at `program` (its real path), or nullopt when the
// program is not at an installed helper's place.
std::optional<std::string> HelperSettingsPath(const std::string& program);

// The folder of package copies of a helper program at `program`, or nullopt as above.
std::optional<std::string> HelperPackagesPath(const std::string& program);

// The last installer_tool of the settings text; "" when there is none.
std::string InstallerToolSetting(const std::string& text);

}  // namespace privileged
