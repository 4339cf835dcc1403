// Loads the engine module at run time, relative to the running executable.
#pragma once

#include <string>

// Loads the engine module for the lifetime of the object. Programs create one at the
// start of main and return 1 when loading fails; the loader has then written its message
// to standard error:
//   "App does not have the expected bundle structure." when the executable's own path
//   cannot be worked out;
//   "Failed to load the CEF framework." when the module cannot be opened, lacks its
//   entry point, or was built for another API version.
class CefScopedLibraryLoader {
 public:
  CefScopedLibraryLoader();
  ~CefScopedLibraryLoader();
  CefScopedLibraryLoader(const CefScopedLibraryLoader&) = delete;
  CefScopedLibraryLoader& operator=(const CefScopedLibraryLoader&) = delete;

  // The main program: bin/<program> loads ../lib/libvelmora_engine.so.
  bool LoadInMain();
  // A helper: the module beside the executable's folder (bin/ → ../lib/, and the web
  // process module in lib/webext/ → ../). Called from within a module, the module's own
  // path counts as the executable's.
  bool LoadInHelper();

 private:
  bool Load(const std::string& module_path);

  void* handle_ = nullptr;
};

namespace cef_internal {
// Loads the module at path and makes it the engine of this program. Answers false
// after writing the loader's message. Used by the loader and by tests.
bool LoadEngineModule(const std::string& path, void** handle_out);
// Forgets the engine and closes the module unless it must stay resident.
void UnloadEngineModule(void* handle);
}  // namespace cef_internal
