// Fuzz target: mapping a request URL to an archive entry or a cache file. Whatever the
// URL, an answer carries the bytes of an archive entry or of a file inside the cache
// folder, never a file beside them or outside.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "include/wrapper/cef_resource_manager.h"
#include "shell/resource_setup.h"
#include "tests/resources/fetch_helper.h"
#include "tests/resources/test_engine.h"
#include "tests/resources/zip_fixture.h"

namespace {

velmora_test::TestEngine* g_engine;
CefRefPtr<CefResourceManager>* g_manager;
std::string* g_root;

// The run's own folder goes when the fuzzer ends (libFuzzer leaves through exit()).
void RemoveRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(*g_root, ignored);
}

const char* const kServable[] = {"<p>home</p>", "LOGO", "CLIP-CLIP-CLIP", "PNGDATA", "CACHED"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string root = velmora_test::MakeTempDir("velmora-fuzz-url");
  g_root = new std::string(root);
  std::atexit(RemoveRoot);
  const std::string res = root + "/Resources";
  std::filesystem::create_directories(res + "/cache/img");
  velmora_test::WriteBytes(res + "/cache/img/a.png", "PNGDATA");
  velmora_test::WriteBytes(res + "/cache/page.html", "CACHED");
  velmora_test::WriteBytes(res + "/secret.txt", "SECRET");
  velmora_test::WriteBytes(root + "/outside.txt", "OUTSIDE");
  std::filesystem::create_symlink(root + "/outside.txt", res + "/cache/link.txt");
  velmora_test::WriteZip(
      res + "/res.pak",
      {{"index.html", "<p>home</p>"}, {"img/logo.png", "LOGO"}, {"clip.webm", "CLIP-CLIP-CLIP"}},
      "271828");
  setenv("VELMORA_RESOURCES", res.c_str(), 1);
  setenv("VELMORA_SETTINGS", (root + "/none.conf").c_str(), 1);
  setenv("VELMORA_ARCHIVE_PASSWORD", "271828", 1);
  g_engine = new velmora_test::TestEngine();
  g_manager = new CefRefPtr<CefResourceManager>(new CefResourceManager());
  SetupResourceManager(*g_manager);
  g_engine->Flush();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  const velmora_test::FetchResult r = velmora_test::Fetch(*g_engine, *g_manager, url);
  if (r.before_load == RV_CONTINUE_ASYNC && r.continued != 1)
    __builtin_trap();  // a claimed request left without its one answer
  if (r.has_handler) {
    bool known = false;
    for (const char* body : kServable)
      known = known || r.body == body;
    if (!known)
      __builtin_trap();
  }
  return 0;
}
