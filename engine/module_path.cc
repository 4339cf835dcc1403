/*
 * Finds the module's folder by asking the dynamic loader which loaded file contains
 * ModuleDirectory itself, so the host executable's location plays no part.
 */
#include "engine/module_path.h"

#include <dlfcn.h>

#include <filesystem>

namespace engine {

std::string ModuleDirectory() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ModuleDirectory), &info) || !info.dli_fname)
    return std::string();
  return std::filesystem::path(info.dli_fname).parent_path().string();
}

// An empty module_directory gives the relative path "webext".
std::string WebExtensionDirectoryFor(const std::string& module_directory) {
  return (std::filesystem::path(module_directory) / "webext").string();
}

}  // namespace engine
