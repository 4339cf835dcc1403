// The deployment settings file: its lines as read, and what takes its place when the path
// names no regular file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include "base/deployment_settings.h"
#include "tests/config/temp_dir.h"

namespace {

// Sets an environment variable for one test and puts the earlier value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name))
      old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The value a key has in the file, answered on a thread of its own: were the file opened
// in a way that waits for a writer, the thread would wait for ever. After a bound the pipe
// at fifo (if any) gets a writer that goes at once, which lets such a wait end, and the
// answer says what happened.
std::optional<std::string> ReadWithin(std::string_view key,
                                      const std::string& fifo,
                                      bool* answered_in_time) {
  auto answer = std::async(std::launch::async, [key] { return velmora::ReadSetting(key); });
  *answered_in_time = answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!*answered_in_time && !fifo.empty()) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0)
      ::close(writer);
  }
  return answer.get();
}

TEST(DeploymentSettings, LinesOfARegularFile) {
  TempDir dir;
  // Longer than one read, the key in question after the first block, the last line without
  // a line feed.
  std::string text = "# demo\n  start_url =  https://bank.example/a  \nnot a setting\n";
  text += "padding = " + std::string(9000, 'x') + "\n";
  text += "start_url=https://bank.example/b\nserver_base = https://srv.example/=/";
  const ScopedEnv file("VELMORA_SETTINGS", dir.Write("velmora.conf", text));
  ::unsetenv("VELMORA_START_URL");
  ::unsetenv("VELMORA_SERVER_BASE");

  EXPECT_EQ(velmora::ReadSetting("start_url"), "https://bank.example/b");  // the last wins
  EXPECT_EQ(velmora::ReadSetting("server_base"), "https://srv.example/=/");
  EXPECT_EQ(velmora::ReadSetting("gateway_id"), std::nullopt);
  EXPECT_EQ(velmora::ReadSettingOr("gateway_id", "none"), "none");
  {
    const ScopedEnv override_key("VELMORA_START_URL", "https://env.example/");
    EXPECT_EQ(velmora::ReadSetting("start_url"), "https://env.example/");
  }
}

// A named pipe nobody writes, a folder or a missing file in the settings file's place: no
// key is read from it, without waiting, and whatever is not a regular file is said on
// standard error.
TEST(DeploymentSettings, NoRegularFileCountsAsNone) {
  TempDir dir;
  const std::string fifo = dir.File("pipe.conf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("folder.conf"));
  ::unsetenv("VELMORA_START_URL");
  struct Case {
    std::string path;
    bool said;
  };
  const Case cases[] = {
      {fifo, true},
      {dir.File("folder.conf"), true},
      {dir.File("missing.conf"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ScopedEnv file("VELMORA_SETTINGS", c.path);
    testing::internal::CaptureStderr();
    bool in_time = false;
    const std::optional<std::string> value = ReadWithin("start_url", fifo, &in_time);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(in_time) << "reading the settings waited for a writer of " << c.path;
    EXPECT_EQ(value, std::nullopt);
    if (c.said)
      EXPECT_EQ(said, "Velmora: the settings file " + c.path +
                          " is not a regular file; it is not read\n");
    else
      EXPECT_EQ(said, "");
  }
}

}  // namespace
