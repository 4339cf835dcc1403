// Where the engine module lies on disk.
#pragma once

#include <string>

namespace engine {

// The folder of the engine module (libvelmora_engine.so), without a trailing "/".
std::string ModuleDirectory();
// The folder of the renderer's web-process module: "webext" below the module's folder.
std::string WebExtensionDirectoryFor(const std::string& module_directory);

}  // namespace engine
