// The helper program in a bundle of its own: its exit status and messages with a missing
// engine module, one of another API version, and the real one.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;
  std::string err;
};

// Runs bin/Velmora_Helper of a temporary bundle whose lib/ holds module (or nothing).
Outcome RunHelper(const char* module, std::vector<std::string> args) {
  char pattern[] = "/tmp/velmora-helper-XXXXXX";
  fs::path bundle = g_mkdtemp(pattern);
  fs::create_directories(bundle / "bin");
  fs::copy_file(HELPER_PATH, bundle / "bin" / "Velmora_Helper_gpu");
  if (module) {
    fs::create_directories(bundle / "lib");
    fs::copy_file(module, bundle / "lib" / "libvelmora_engine.so");
  }
  std::vector<char*> argv;
  std::string program = (bundle / "bin" / "Velmora_Helper_gpu").string();
  argv.push_back(program.data());
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  Outcome outcome;
  char* err = nullptr;
  int wait_status = 0;
  EXPECT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                           nullptr, nullptr, &err, &wait_status, nullptr));
  outcome.err = err ? err : "";
  g_free(err);
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  fs::remove_all(bundle);
  return outcome;
}

TEST(HelperExitTest, AMissingOrForeignEngineEndsTheHelperWithStatusOne) {
  Outcome missing = RunHelper(nullptr, {"--type=gpu-process"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Failed to load the CEF framework.\n");

  Outcome foreign = RunHelper(WRONG_HASH_MODULE_PATH, {"--type=gpu-process"});
  EXPECT_EQ(foreign.status, 1);
  EXPECT_NE(foreign.err.find("Failed to load the CEF framework.\n"), std::string::npos)
      << foreign.err;
}

TEST(HelperExitTest, WithTheEngineAHelperForAnotherKindHasNothingToDo) {
  Outcome gpu = RunHelper(ENGINE_MODULE_PATH, {"--type=gpu-process"});
  EXPECT_EQ(gpu.status, 0);
  EXPECT_EQ(gpu.err, "");
  // Started by hand without a type it is not a sub-process: the engine answers -1.
  Outcome by_hand = RunHelper(ENGINE_MODULE_PATH, {});
  EXPECT_EQ(by_hand.status, 255);
}

}  // namespace
