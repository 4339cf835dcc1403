// Loading the engine module: the real one, a missing one and one of another API version.
#include <gtest/gtest.h>

#include <string>

#include "include/cef_app.h"
#include "include/cef_task.h"
#include "include/internal/cef_engine_api.h"
#include "include/wrapper/cef_library_loader.h"
#include "tests/engine/window_test_support.h"

namespace {

TEST(EngineLoaderTest, RefusesMissingAndForeignModulesWithTheLoadersMessage) {
  struct Case {
    const char* path;
    const char* detail;
  } cases[] = {
      {"/nonexistent/libvelmora_engine.so", "Cannot open the engine module"},
      {WRONG_HASH_MODULE_PATH, "has API hash 0000000000000000000000000000000000000000"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    void* handle = reinterpret_cast<void*>(1);
    EXPECT_FALSE(cef_internal::LoadEngineModule(c.path, &handle)) << c.path;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(handle, nullptr);
    EXPECT_NE(err.find(c.detail), std::string::npos) << err;
    EXPECT_NE(err.find("Failed to load the CEF framework.\n"), std::string::npos) << err;
    EXPECT_EQ(cef_internal::GetEngine(), nullptr);
  }
  // Without an engine the entry points fail softly.
  EXPECT_FALSE(CefPostTask(TID_UI, [] {}));
  EXPECT_FALSE(CefCurrentlyOn(TID_UI));
}

TEST(EngineLoaderTest, TheRealModuleLoadsAndIsUnloadedAgain) {
  void* handle = nullptr;
  ASSERT_TRUE(cef_internal::LoadEngineModule(ENGINE_MODULE_PATH, &handle));
  ASSERT_NE(cef_internal::GetEngine(), nullptr);
  // Before initialisation no engine thread exists.
  EXPECT_FALSE(CefCurrentlyOn(TID_UI));
  EXPECT_FALSE(CefPostTask(TID_IO, [] {}));
  // A program (no "type" switch) is the browser process.
  static char arg0[] = "program";
  static char* argv[] = {arg0, nullptr};
  EXPECT_EQ(CefExecuteProcess(CefMainArgs(1, argv), nullptr, nullptr), -1);
  // A quit asked for while no loop runs ends the next loop at once (before the guard that
  // would end it after 10 s).
  CefQuitMessageLoop();
  EXPECT_TRUE(RunMessageLoopFor(10)) << "the loop did not end on the quit asked for before it";
  cef_internal::UnloadEngineModule(handle);
  EXPECT_EQ(cef_internal::GetEngine(), nullptr);
}

}  // namespace
