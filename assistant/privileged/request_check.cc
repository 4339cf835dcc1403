#include "assistant/privileged/request_check.h"

#include <algorithm>

namespace privileged {

bool IsDigest(const std::string& text) {
  return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::optional<CheckedRequest> CheckRequest(const std::string& configured_tool,
                                           const RunRequest& request,
                                           bool has_descriptor,
                                           std::string& why) {
  if (configured_tool.empty() || configured_tool[0] != '/') {
    why = "no installer tool configured";
    return std::nullopt;
  }
  if (request.tool != configured_tool) {
    why = "tool is not the configured installer";
    return std::nullopt;
  }
  if (request.args.size() > kMaxArguments) {
    why = "too many arguments";
    return std::nullopt;
  }
  CheckedRequest checked{request.tool, {}, false};
  for (const std::string& arg : request.args) {
    if (arg == kPackageArgument) {
      if (checked.package) {
        why = "more than one package";
        return std::nullopt;
      }
      checked.package = true;
    } else if (arg != "-pkg" && arg != "-target" && arg != "LocalSystem") {
      // Not echoed: the text is the client's and may hold anything.
      why = "an argument is neither a fixed word nor the package";
      return std::nullopt;
    }
    checked.args.push_back(arg);
  }
  if (checked.package != has_descriptor) {
    why = checked.package ? "no package descriptor came with the request"
                          : "a descriptor came with a request that names no package";
    return std::nullopt;
  }
  if (checked.package ? !IsDigest(request.digest) : !request.digest.empty()) {
    why = "the package digest is not an MD5 digest";
    return std::nullopt;
  }
  return checked;
}

}  // namespace privileged
