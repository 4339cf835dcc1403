#include "assistant/privileged/request_check.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "assistant/privileged/helper_protocol.h"

namespace privileged {

namespace {

struct Free {
  void operator()(char* p) const { std::free(p); }
};

std::optional<std::string> RealPath(const std::string& path) {
  std::unique_ptr<char, Free> real(::realpath(path.c_str(), nullptr));
  if (!real)
    return std::nullopt;
  return std::string(real.get());
}

}  // namespace

std::optional<CheckedRequest> CheckRequest(const std::string& configured_tool,
                                           const std::string& resources,
                                           const std::string& tool,
                                           const std::vector<std::string>& args,
                                           std::string& why) {
  if (configured_tool.empty() || configured_tool[0] != '/') {
    why = "no installer tool configured";
    return std::nullopt;
  }
  if (tool != configured_tool) {
    why = "tool is not the configured installer: " + tool;
    return std::nullopt;
  }
  if (args.size() > kMaxArguments) {
    why = "too many arguments";
    return std::nullopt;
  }
  const auto resources_real = RealPath(resources);
  if (!resources_real) {
    why = "no Resources folder";
    return std::nullopt;
  }
  CheckedRequest checked{tool, {}};
  for (const std::string& arg : args) {
    if (arg == "-pkg" || arg == "-target" || arg == "LocalSystem") {
      checked.args.push_back(arg);
      continue;
    }
    if (arg.empty() || arg[0] != '/') {
      why = "argument is neither a fixed word nor an absolute path: " + arg;
      return std::nullopt;
    }
    const auto real = RealPath(arg);
    struct stat info {};
    if (!real || real->rfind(*resources_real + "/", 0) != 0 || ::stat(real->c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
      why = "package is not a file in the Resources folder: " + arg;
      return std::nullopt;
    }
    checked.args.push_back(*real);
  }
  return checked;
}

}  // namespace privileged
