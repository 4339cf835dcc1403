// What the privileged helper agrees to run.
//
// Only the installer tool of the helper's own settings, with exactly the arguments of an
// install: the installer's fixed word kInstallWord ("--install"), then the package slot
// (kPackageArgument), and only when a package descriptor came with the request and the
// digest is 32 lower-case hexadecimal digits. No path the client names is ever looked at:
// anything else, another option or a file name of any kind, is refused.
#pragma once

#include <optional>
#include <string>

#include "assistant/privileged/helper_protocol.h"

namespace privileged {

// The installer's one word before the package: Debian's dpkg installs the package.
inline constexpr char kInstallWord[] = "--install";

struct CheckedRequest {
  std::string tool;
  std::vector<std::string> args;  // the package slot still in place
  bool package = false;           // whether the slot is used (always, once checked)
};

// configured_tool: the installer_tool setting; has_descriptor: whether the packet carried
// one descriptor. Returns the request to run, or nullopt with `why` set.
std::optional<CheckedRequest> CheckRequest(const std::string& configured_tool,
                                           const RunRequest& request,
                                           bool has_descriptor,
                                           std::string& why);

// Whether text is an MD5 digest as the assistant writes it.
bool IsDigest(const std::string& text);

}  // namespace privileged
