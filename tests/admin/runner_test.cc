// The privileged command runner with the stand-in installer: blocks and callbacks, the
// argument vector, refused starts, collection of the finished tool, and the privileged
// helper's own checks with a bundle of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "assistant/auther.h"
#include "assistant/privileged/helper_protocol.h"
#include "assistant/privileged/request_check.h"
#include "tests/admin/admin_fixture.h"
#include "tests/config/temp_dir.h"

namespace {

using admin_test::LogWatch;
using admin_test::RecordedRuns;
using admin_test::RunUntil;
using admin_test::ThreadRecordingSink;

const std::string kJs = "Software_Page()";

struct BlockCase {
  long long bytes;
  size_t callbacks;
};

// Callbacks per amount of output: one per full 1,024-byte block and one for the rest.
TEST(RunnerTest, OneCallbackPerBlockOfOutput) {
  const BlockCase cases[] = {{0, 0}, {300, 1}, {1024, 1}, {1025, 2}, {2500, 3}, {10240, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    TempDir dir;
    const std::string tool = dir.File("installer");
    admin_test::InstallStandIn(tool, c.bytes);
    auto sink = std::make_shared<ThreadRecordingSink>();
    LogWatch log;
    Auther runner;
    runner.Set_jsStr(sink);
    const std::vector<std::string> args = {"-pkg", "x"};
    EXPECT_TRUE(runner.executeCommandSynced(tool, &args, kJs));
    EXPECT_EQ(sink->scripts(), std::vector<std::string>(c.callbacks, kJs));
    EXPECT_EQ(log.count("Reading pipe"), 1);
    EXPECT_EQ(log.count("安装完成！"), static_cast<int>(c.callbacks));
    // The finished tool is collected although the runner never waited for it.
    const auto runs = RecordedRuns(tool);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(RunUntil([&] { return admin_test::Collected(runs[0].pid); }, 10));
  }
}

TEST(RunnerTest, ArgumentVector) {
  std::vector<std::string> many;
  for (int i = 1; i <= 25; ++i)
    many.push_back("a" + std::to_string(i));
  const std::vector<std::string> empty;
  const std::vector<std::string> spaced = {"two words", "", "$(touch x)", "-target"};
  struct Case {
    const char* name;
    const std::vector<std::string>* args;
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {"25 arguments keep the first 19", &many, {many.begin(), many.begin() + 19}},
      {"null list", nullptr, {}},
      {"empty list", &empty, {}},
      {"texts pass unchanged, no shell", &spaced, spaced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string tool = dir.File("installer");
    admin_test::InstallStandIn(tool, 10);
    Auther runner;
    EXPECT_TRUE(runner.executeCommandSynced(tool, c.args, kJs));
    const auto runs = RecordedRuns(tool);
    ASSERT_EQ(runs.size(), 1u);
    // An empty text argument is recorded as an empty field, which the reader drops when
    // it is last; compare field by field up to the recorded length.
    std::vector<std::string> expected = c.seen;
    while (!expected.empty() && expected.back().empty())
      expected.pop_back();
    EXPECT_EQ(runs[0].args, expected);
    EXPECT_FALSE(std::filesystem::exists(dir.File("x")));
  }
}

TEST(RunnerTest, RefusedStartLogsAndCallsNothing) {
  TempDir dir;
  auto sink = std::make_shared<ThreadRecordingSink>();
  LogWatch log;
  Auther runner;
  runner.Set_jsStr(sink);
  EXPECT_FALSE(runner.executeCommandSynced(dir.File("no-such-tool"), nullptr, kJs));
  EXPECT_TRUE(sink->scripts().empty());
  EXPECT_EQ(log.count("Error -60031 in AuthorizationExecuteWithPrivileges"), 1);
  EXPECT_EQ(log.count("Reading pipe"), 0);
}

// From an install thread each callback runs on the main thread while the thread waits;
// on the main thread it runs in line. A page that has gone gets nothing.
TEST(RunnerTest, CallbacksRunOnTheMainThread) {
  TempDir dir;
  const std::string tool = dir.File("installer");
  admin_test::InstallStandIn(tool, 5000);
  auto sink = std::make_shared<ThreadRecordingSink>();
  Auther runner;
  runner.Set_jsStr(sink);
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    runner.executeCommandSynced(tool, nullptr, kJs);
    finished = true;
  });
  EXPECT_TRUE(RunUntil([&] { return finished.load(); }));
  worker.join();
  EXPECT_EQ(sink->scripts().size(), 5u);
  EXPECT_TRUE(sink->all_on_main());

  runner.executeCommandSynced(tool, nullptr, kJs);  // in line, no loop running
  EXPECT_EQ(sink->scripts().size(), 10u);
  EXPECT_TRUE(sink->all_on_main());

  sink.reset();
  EXPECT_TRUE(runner.executeCommandSynced(tool, nullptr, kJs));
}

// The helper's checks as a table: only the configured tool, fixed words and regular files
// inside the Resources folder.
TEST(HelperCheckTest, RequestTable) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("Resources/sub"));
  dir.Write("Resources/a.deb", "x");
  dir.Write("outside.deb", "x");
  std::filesystem::create_symlink(dir.File("outside.deb"), dir.File("Resources/link.deb"));
  const std::string tool = "/usr/bin/true";
  const std::string res = dir.File("Resources");
  struct Case {
    const char* name;
    std::string tool;
    std::vector<std::string> args;
    bool allowed;
  };
  const Case cases[] = {
      {"installer shape", tool, {"-pkg", res + "/a.deb", "-target", "LocalSystem"}, true},
      {"no arguments", tool, {}, true},
      {"other tool", "/bin/sh", {"-c", "id"}, false},
      {"tool by relative name", "true", {}, false},
      {"option injection", tool, {"-pkg", "--admindir=/tmp"}, false},
      {"short option", tool, {"-i", res + "/a.deb"}, false},
      {"relative package", tool, {"-pkg", "a.deb"}, false},
      {"outside the folder", tool, {"-pkg", dir.File("outside.deb")}, false},
      {"parent steps out", tool, {"-pkg", res + "/../outside.deb"}, false},
      {"symbolic link out", tool, {"-pkg", res + "/link.deb"}, false},
      {"a folder", tool, {"-pkg", res + "/sub"}, false},
      {"missing file", tool, {"-pkg", res + "/none.deb"}, false},
      {"the folder's name as prefix", tool, {"-pkg", res + "X/a.deb"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const auto checked = privileged::CheckRequest(tool, res, c.tool, c.args, why);
    EXPECT_EQ(checked.has_value(), c.allowed) << why;
  }
  std::string why;
  EXPECT_FALSE(privileged::CheckRequest("", res, "", {}, why));
  const std::vector<std::string> twenty(20, "-pkg");
  EXPECT_FALSE(privileged::CheckRequest(tool, res, tool, twenty, why));
}

TEST(HelperProtocolTest, RunRequestsRoundTripAndMalformedOnesFail) {
  std::string tool;
  std::vector<std::string> args;
  ASSERT_TRUE(privileged::DecodeRun(privileged::EncodeRun("/t", {"a", "", "b c"}), tool, args));
  EXPECT_EQ(tool, "/t");
  EXPECT_EQ(args, (std::vector<std::string>{"a", "", "b c"}));
  for (const std::string& bad : {std::string(), std::string("RUN"), std::string("RUN\0/t", 6),
                                 std::string("RUX\0/t\0", 7)}) {
    EXPECT_FALSE(privileged::DecodeRun(bad, tool, args));
  }
  EXPECT_FALSE(privileged::DecodeRun(privileged::EncodeRun("/t", std::vector<std::string>(20, "a")),
                                     tool, args));
}

// The helper program itself, in a bundle of the test's own, through the runner.
class HelperProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "the helper trusts only a root-owned settings file; run as root";
    std::filesystem::create_directories(bundle_.File("libexec"));
    std::filesystem::create_directories(bundle_.File("Resources"));
    helper_ = bundle_.File("libexec/velmora-privileged-helper");
    std::filesystem::copy_file(VELMORA_PRIVILEGED_HELPER, helper_);
    tool_ = bundle_.File("tools/installer");
    admin_test::InstallStandIn(tool_, 1500);
    WriteSettings("installer_tool = " + tool_ + "\n", 0644);
    package_ = bundle_.Write("Resources/velmora-safe.deb", "package");
    bundle_.Write("velmora-secret", "x");
    runner_.UseHelperCommand({helper_});
    runner_.Set_jsStr(sink_);
  }
  void WriteSettings(const std::string& text, int mode) {
    bundle_.Write("velmora.conf", text);
    ::chmod(bundle_.File("velmora.conf").c_str(), static_cast<mode_t>(mode));
  }

  TempDir bundle_;
  std::string helper_, tool_, package_;
  std::shared_ptr<ThreadRecordingSink> sink_ = std::make_shared<ThreadRecordingSink>();
  Auther runner_;
};

TEST_F(HelperProgramTest, RunsTheInstallerOnAPackageAndStreamsItsOutput) {
  LogWatch log;
  ASSERT_TRUE(runner_.fetchRight());
  const std::vector<std::string> args = {"-pkg", package_, "-target", "LocalSystem"};
  EXPECT_TRUE(runner_.executeCommandSynced(tool_, &args, kJs));
  EXPECT_TRUE(runner_.executeCommandSynced(tool_, &args, kJs));  // the same helper again
  EXPECT_EQ(sink_->scripts().size(), 4u);
  const auto runs = RecordedRuns(tool_);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].args, args);
  for (const auto& run : runs)
    EXPECT_TRUE(RunUntil([&] { return admin_test::Collected(run.pid); }, 10));
}

TEST_F(HelperProgramTest, RefusesAnythingElse) {
  const std::string outside = bundle_.File("velmora-secret");
  struct Case {
    const char* name;
    std::string tool;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"another tool", "/bin/sh", {"-c", "touch " + bundle_.File("owned")}},
      {"a file outside Resources", tool_, {"-pkg", outside}},
      {"parent steps", tool_, {"-pkg", bundle_.File("Resources/../velmora-secret")}},
      {"an option", tool_, {"-pkg", package_, "--force-all"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogWatch log;
    EXPECT_FALSE(runner_.executeCommandSynced(c.tool, &c.args, kJs));
    EXPECT_EQ(log.count("Error -60005 in AuthorizationExecuteWithPrivileges"), 1);
  }
  EXPECT_TRUE(sink_->scripts().empty());
  EXPECT_TRUE(RecordedRuns(tool_).empty());
  EXPECT_FALSE(std::filesystem::exists(bundle_.File("owned")));
}

TEST_F(HelperProgramTest, DistrustsASettingsFileOthersCanWrite) {
  WriteSettings("installer_tool = " + tool_ + "\n", 0666);
  const std::vector<std::string> args = {"-pkg", package_};
  EXPECT_FALSE(runner_.executeCommandSynced(tool_, &args, kJs));
  EXPECT_TRUE(RecordedRuns(tool_).empty());
}

TEST_F(HelperProgramTest, ARefusedRightIsNotAskedForAgain) {
  Auther refused;
  refused.UseHelperCommand({"/bin/false"});
  LogWatch log;
  EXPECT_FALSE(refused.fetchRight());
  EXPECT_FALSE(refused.executeCommandSynced(tool_, nullptr, kJs));
  EXPECT_EQ(log.count("Error -60006 in AuthorizationExecuteWithPrivileges"), 1);
}

}  // namespace
