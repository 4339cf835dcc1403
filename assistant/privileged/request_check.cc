/*
 * Refuses a run request at the first rule it breaks, with the reason in why, and otherwise returns
 * the request's own tool and arguments for the caller to run.
 */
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
  // This comes before the comparison because an empty setting would equal an empty request.tool
  // and pass.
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
  // The count is tested first, so args[0] and args[1] are read only when both exist; exactly these
  // two words in this order pass.
  if (request.args.size() != 2 || request.args[0] != kInstallWord ||
      request.args[1] != kPackageArgument) {
    // Not echoed: the text is the client's and may hold anything.
    why = "the arguments are not \"" + std::string(kInstallWord) + "\" and the package";
    return std::nullopt;
  }
  CheckedRequest checked{request.tool, request.args, true};
  if (!has_descriptor) {
    why = "no package descriptor came with the request";
    return std::nullopt;
  }
  if (!IsDigest(request.digest)) {
    why = "the package digest is not an MD5 digest";
    return std::nullopt;
  }
  return checked;
}

}  // namespace privileged
