/*
 * Finds the engine module relative to the image holding this code, opens it, checks its API hash
 * and registers its engine through SetEngine. LoadInMain and LoadInHelper differ in the places
 * they let TryLoad search, while Load takes a path directly. All three end in LoadEngineModule,
 * whose handle the destructor passes to UnloadEngineModule, so the loader must outlive use of the
 * engine.
 */
#include "include/wrapper/cef_library_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "include/cef_api_hash.h"
#include "include/internal/cef_engine_api.h"

namespace {

constexpr char kModuleName[] = "libvelmora_engine.so";
constexpr char kBundleMessage[] = "App does not have the expected bundle structure.";
constexpr char kLoadMessage[] = "Failed to load the CEF framework.";

void Complain(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::fflush(stderr);
}

// The file this code was linked into: a shared module (the web-process module), or the
// program itself.
std::optional<std::filesystem::path> OwnImagePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnImagePath), &info) && info.dli_fname &&
      info.dli_fname[0] == '/') {
    // dladdr names the program by the path it was started with; trust it only for a
    // shared module and ask the kernel for the program itself.
    Dl_info main_info{};
    void* program_headers = reinterpret_cast<void*>(getauxval(AT_PHDR));
    // Two addresses with the same load base lie in the same image.
    bool in_main_program = program_headers && dladdr(program_headers, &main_info) &&
                           main_info.dli_fbase == info.dli_fbase;
    if (!in_main_program)
      return std::filesystem::path(info.dli_fname);
  }
  char buffer[PATH_MAX];
  // readlink adds no terminator, so one byte is kept free for it.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0)
    return std::nullopt;
  buffer[n] = '\0';
  return std::filesystem::path(buffer);
}

bool TryLoad(const std::vector<std::filesystem::path>& candidates, void** handle) {
  for (const auto& candidate : candidates) {
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be checked counts as missing.
    if (!std::filesystem::exists(candidate, ec))
      continue;
    // The first candidate that exists decides the result; if it fails to load, later ones are not
    // tried.
    return cef_internal::LoadEngineModule(candidate.string(), handle);
  }
  Complain(kLoadMessage);
  return false;
}

}  // namespace

namespace cef_internal {

bool LoadEngineModule(const std::string& path, void** handle_out) {
  *handle_out = nullptr;
  // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL keeps
  // the module's symbols from resolving references in modules loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    std::fprintf(stderr, "Cannot open the engine module: %s\n", error ? error : path.c_str());
    Complain(kLoadMessage);
    return false;
  }
  auto entry = reinterpret_cast<EngineEntryFunction>(dlsym(handle, VELMORA_ENGINE_ENTRY_NAME));
  const char* hash = nullptr;
  EngineApi* api = entry ? entry(&hash) : nullptr;
  if (!api || !hash || std::strcmp(hash, CEF_API_HASH_PLATFORM) != 0) {
    // Printed before dlclose, since hash may point into the module's memory.
    std::fprintf(stderr, "The engine module %s has API hash %s; this program needs %s.\n",
                 path.c_str(), hash ? hash : "(none)", CEF_API_HASH_PLATFORM);
    Complain(kLoadMessage);
    dlclose(handle);
    return false;
  }
  // Set only after the checks, so a failed load leaves the registered engine as it was.
  SetEngine(api);
  *handle_out = handle;
  return true;
}

void UnloadEngineModule(void* handle) {
  if (!handle)
    return;
  EngineApi* api = GetEngine();
  // A module that serves a web process keeps running after the helper's entry returns.
  if (api && api->KeepLoaded())
    return;
  // Cleared before dlclose, so GetEngine stops returning an engine whose code is about to be
  // unmapped.
  SetEngine(nullptr);
  dlclose(handle);
}

}  // namespace cef_internal

CefScopedLibraryLoader::CefScopedLibraryLoader() = default;

CefScopedLibraryLoader::~CefScopedLibraryLoader() {
  cef_internal::UnloadEngineModule(handle_);
}

bool CefScopedLibraryLoader::LoadInMain() {
  std::optional<std::filesystem::path> self = OwnImagePath();
  if (!self || !self->has_parent_path()) {
    Complain(kBundleMessage);
    return false;
  }
  std::filesystem::path dir = self->parent_path();
  // A program in root/bin looks in root/lib.
  return TryLoad({dir / ".." / "lib" / kModuleName}, &handle_);
}

bool CefScopedLibraryLoader::LoadInHelper() {
  std::optional<std::filesystem::path> self = OwnImagePath();
  if (!self || !self->has_parent_path()) {
    Complain(kBundleMessage);
    return false;
  }
  std::filesystem::path dir = self->parent_path();
  // The second place serves a helper one folder below the module: from root/lib/helpers it finds
  // the module in root/lib.
  return TryLoad({dir / ".." / "lib" / kModuleName, dir / ".." / kModuleName}, &handle_);
}

bool CefScopedLibraryLoader::Load(const std::string& module_path) {
  return cef_internal::LoadEngineModule(module_path, &handle_);
}
