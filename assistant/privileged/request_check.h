// What the privileged helper agrees to run.
//
// Only the installer tool of the deployment settings, with arguments that are either one
// of the installer's fixed words ("-pkg", "-target", "LocalSystem") or the path of a
// regular file inside the bundle's Resources folder (after symbolic links are resolved).
// Anything else, an option of any other kind included, is refused.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace privileged {

struct CheckedRequest {
  std::string tool;
  std::vector<std::string> args;  // package paths in their resolved form
};

// configured_tool: the installer_tool setting; resources: the Resources folder. Returns
// the request to run, or nullopt with `why` set.
std::optional<CheckedRequest> CheckRequest(const std::string& configured_tool,
                                           const std::string& resources,
                                           const std::string& tool,
                                           const std::vector<std::string>& args,
                                           std::string& why);

}  // namespace privileged
