// A Resources folder, a settings file and a token state file of the test's own.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "gtest/gtest.h"

class DevicesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmora-devices-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    resources_ = dir_ + "/Resources";
    std::filesystem::create_directories(resources_);
    setenv("VELMORA_RESOURCES", resources_.c_str(), 1);
    setenv("VELMORA_DEMO_KEY_STATE", StatePath().c_str(), 1);
    setenv("VELMORA_SETTINGS", (dir_ + "/velmora.conf").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VELMORA_RESOURCES");
    unsetenv("VELMORA_DEMO_KEY_STATE");
    unsetenv("VELMORA_SETTINGS");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string StatePath() const { return dir_ + "/token.state"; }
  const std::string& resources() const { return resources_; }
  const std::string& dir() const { return dir_; }

  void WriteState(std::string_view lines) const { std::ofstream(StatePath()) << lines; }
  std::string ReadState() const { return ReadText(StatePath()); }

  // Copies the demo vendor library `file` (from `from`, default the demo build) into the
  // Resources folder.
  void InstallLibrary(const std::string& file,
                      const std::string& from = VELMORA_VENDORKEYS_DIR) const {
    InstallLibraryAs(from + "/" + file, file);
  }
  void InstallLibraryAs(const std::string& source, const std::string& file) const {
    std::filesystem::copy_file(source, resources_ + "/" + file,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // The partial FT library, which exports CheckKeyInsert, GetKeySN and CheckKeyLock only.
  static std::string PartialLibrary() {
    return std::string(VELMORA_PARTIAL_KEY_DIR) + "/libFT_Lisket.so";
  }

  void WriteFile(const std::string& path, std::string_view bytes) const {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // A random text of letters and digits, for values that must not be in the source.
  static std::string RandomText(size_t length) {
    static constexpr char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string text;
    for (size_t i = 0; i < length; ++i)
      text += kChars[device() % (sizeof(kChars) - 1)];
    return text;
  }

 private:
  std::string dir_;
  std::string resources_;
};
