// The privileged command runner with the stand-in installer: blocks and callbacks, the
// argument vector, refused starts, collection of the finished tool, the clean process the
// tool runs in, and the privileged helper itself installed in a system root of the test's
// own: its trust in files, its requests and packets, and packages handed over open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "assistant/auther.h"
#include "assistant/privileged/helper_protocol.h"
#include "assistant/privileged/helper_settings.h"
#include "assistant/privileged/package_staging.h"
#include "assistant/privileged/package_store.h"
#include "assistant/privileged/request_check.h"
#include "tests/admin/admin_fixture.h"
#include "tests/admin/raw_helper.h"
#include "tests/admin/system_root.h"
#include "tests/admin/tool_state.h"
#include "tests/config/temp_dir.h"

namespace {

using admin_test::LogWatch;
using admin_test::RecordedRuns;
using admin_test::RunUntil;
using admin_test::ThreadRecordingSink;
using privileged::UniqueFd;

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
    const std::vector<std::string> args = {"--install", "x"};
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

// Once the output has ended the tool is collected and its exit status told; a status other
// than 0 is logged with the last line of the tool's output. A refused start has no status.
TEST(RunnerTest, ToldHowTheToolEnded) {
  const struct {
    int status;
    const char* output;
    const char* logged;  // the failure line, or "" for none
  } cases[] = {
      {0, "Setting up velmora-demo-safe (1.0) ...\n", ""},
      {1, "dpkg: error processing archive p (--install):\n bad package\n", "bad package"},
      {2, "dpkg: error: dpkg frontend lock was locked by another process\n",
       "dpkg: error: dpkg frontend lock was locked by another process"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    TempDir dir;
    const std::string tool =
        dir.Write("installer", std::string("#!/bin/sh\nprintf '%s' '") + c.output + "'\nexit " +
                                   std::to_string(c.status) + "\n");
    ::chmod(tool.c_str(), 0755);
    auto sink = std::make_shared<ThreadRecordingSink>();
    LogWatch log;
    Auther runner;
    runner.Set_jsStr(sink);
    int code = -2;
    EXPECT_TRUE(runner.executeCommandSynced(tool, nullptr, kJs, nullptr, &code));
    EXPECT_EQ(code, c.status);
    EXPECT_EQ(sink->scripts(), std::vector<std::string>{kJs});
    const std::string failure =
        tool + " failed (exit status " + std::to_string(c.status) + "): " + c.logged;
    EXPECT_EQ(log.count(failure), *c.logged ? 1 : 0);
  }
  TempDir dir;
  Auther runner;
  int code = 0;
  EXPECT_FALSE(runner.executeCommandSynced(dir.File("no-such-tool"), nullptr, kJs, nullptr, &code));
  EXPECT_EQ(code, Auther::kToolEndUnknown);
}

// Tools run one at a time, as dpkg needs: a tool that finds another running fails. Runs
// from other threads and one from the main thread, whose turn may come while a run before
// it waits for the main thread to deliver its callbacks, all end well.
TEST(RunnerTest, OneToolAtATime) {
  TempDir dir;
  const std::string busy = dir.File("busy");
  const std::string tool =
      dir.Write("installer", "#!/bin/sh\n[ -e '" + busy + "' ] && exit 9\ntouch '" + busy +
                                 "'\nhead -c 3000 /dev/zero\nrm '" + busy + "'\n");
  ::chmod(tool.c_str(), 0755);
  auto sink = std::make_shared<ThreadRecordingSink>();
  Auther runner;
  runner.Set_jsStr(sink);
  std::vector<int> codes(4, -2);
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) {
    workers.emplace_back([&, i] {
      runner.executeCommandSynced(tool, nullptr, kJs, nullptr, &codes[i]);
      ++finished;
    });
  }
  runner.executeCommandSynced(tool, nullptr, kJs, nullptr, &codes[3]);
  EXPECT_TRUE(RunUntil([&] { return finished == 3; })) << "the runs from other threads did not end";
  for (auto& worker : workers)
    worker.join();
  EXPECT_EQ(codes, std::vector<int>(4, 0));
  EXPECT_EQ(sink->scripts().size(), 4u * 3);
  EXPECT_TRUE(sink->all_on_main());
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

// The process state a hostile caller passes on (pkexec does not reset it): umask 000, low
// limits, blocked and ignored signals, an inherited descriptor, a stray environment entry,
// priority 19 and oom_score_adj 1000.
class HostileState {
 public:
  HostileState() {
    old_umask_ = ::umask(0);
    ::getrlimit(RLIMIT_FSIZE, &old_fsize_);
    ::getrlimit(RLIMIT_NOFILE, &old_nofile_);
    const rlimit fsize{1 << 20, old_fsize_.rlim_max}, nofile{128, old_nofile_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &fsize);
    ::setrlimit(RLIMIT_NOFILE, &nofile);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int s : {SIGHUP, SIGINT, SIGTERM})
      sigaddset(&blocked, s);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &old_mask_);
    old_pipe_ = ::signal(SIGPIPE, SIG_IGN);
    old_child_ = ::signal(SIGCHLD, SIG_IGN);
    stray_ = ::open("/dev/null", O_RDONLY);  // inheritable
    ::setenv("VELMORA_HOSTILE", "1", 1);
    // The lowest priority (of this thread, which starts the helper or the tool) and the
    // first place for the out-of-memory killer.
    old_nice_ = ::getpriority(PRIO_PROCESS, 0);
    ::setpriority(PRIO_PROCESS, 0, 19);
    old_oom_ = admin_test::ReadFile("/proc/self/oom_score_adj");
    std::ofstream("/proc/self/oom_score_adj") << "1000";
  }
  ~HostileState() {
    std::ofstream("/proc/self/oom_score_adj") << old_oom_;
    ::setpriority(PRIO_PROCESS, 0, old_nice_);
    ::unsetenv("VELMORA_HOSTILE");
    ::close(stray_);
    ::signal(SIGCHLD, old_child_);
    ::signal(SIGPIPE, old_pipe_);
    ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    ::setrlimit(RLIMIT_NOFILE, &old_nofile_);
    ::setrlimit(RLIMIT_FSIZE, &old_fsize_);
    ::umask(old_umask_);
  }

 private:
  mode_t old_umask_;
  rlimit old_fsize_{}, old_nofile_{};
  sigset_t old_mask_;
  sighandler_t old_pipe_, old_child_;
  int stray_;
  int old_nice_;
  std::string old_oom_;
};

std::string Md5OfText(const std::string& text) {
  TempDir dir;
  const UniqueFd fd(::open(dir.Write("f", text).c_str(), O_RDONLY | O_CLOEXEC));
  return privileged::DescriptorMD5(fd.get());
}

// Started directly by a client running as root, the tool finds a clean process whatever
// the client's own state.
TEST(RunnerTest, ToolRunsInACleanProcess) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "the runner starts tools itself only as root";
  TempDir dir;
  const std::string tool = dir.File("installer");
  admin_test::InstallStandIn(tool, 10);
  {
    HostileState hostile;
    Auther runner;
    EXPECT_TRUE(runner.executeCommandSynced(tool, nullptr, kJs));
  }
  EXPECT_EQ(admin_test::StateFaults(admin_test::ReadFile(tool + ".state")),
            std::vector<std::string>{});
}

// Run as root, the runner hands the tool a private copy of the package it was given open,
// checked against the digest and removed once the tool has ended.
TEST(RunnerTest, RunsAPackageFromACheckedPrivateCopy) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "the runner starts tools itself only as root";
  TempDir dir;
  const std::string tool = dir.File("installer");
  admin_test::InstallStandIn(tool, 10);
  const std::string package = dir.Write("a.deb", "the checked package");
  const std::string md5 = Md5OfText("the checked package");
  const UniqueFd opened(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
  // The name now names other bytes: what runs is what was handed over.
  dir.Write("other.deb", "other bytes");
  std::filesystem::rename(dir.File("other.deb"), package);
  const std::vector<std::string> args = {"--install", package};
  Auther runner;
  const HandedPackage handed{opened.get(), md5, package};
  EXPECT_TRUE(runner.executeCommandSynced(tool, &args, kJs, &handed));
  const auto runs = RecordedRuns(tool);
  ASSERT_EQ(runs.size(), 1u);
  const std::string copy = runs[0].args.at(1);
  EXPECT_EQ(copy.rfind("/tmp/velmora-package-", 0), 0u) << copy;
  EXPECT_EQ(admin_test::ReadFile(tool + ".packages"),
            std::to_string(runs[0].pid) + "\t" + copy + "\t" + md5 + "\n");
  EXPECT_TRUE(RunUntil(
      [&] { return !std::filesystem::exists(std::filesystem::path(copy).parent_path()); }, 10))
      << "the private copy was not removed";

  LogWatch log;
  const HandedPackage wrong{opened.get(), std::string(32, '0'), package};
  EXPECT_FALSE(runner.executeCommandSynced(tool, &args, kJs, &wrong));
  EXPECT_EQ(log.count("Error -60005 in AuthorizationExecuteWithPrivileges"), 1);
  EXPECT_EQ(RecordedRuns(tool).size(), 1u);
}

// What the helper agrees to run: only the configured tool, fixed words and the package
// slot with its descriptor and an MD5 digest. No name the client sends is looked up.
TEST(HelperCheckTest, RequestTable) {
  const std::string tool = "/usr/bin/true";
  const std::string slot = privileged::kPackageArgument;
  const std::string md5(32, 'a');
  struct Case {
    const char* name;
    privileged::RunRequest request;
    bool descriptor;
    bool allowed;
  };
  const Case cases[] = {
      {"install shape", {tool, md5, {"--install", slot}}, true, true},
      {"no arguments", {tool, "", {}}, false, false},
      {"the macOS installer's words",
       {tool, md5, {"-pkg", slot, "-target", "LocalSystem"}},
       true,
       false},
      {"package before the word", {tool, md5, {slot, "--install"}}, true, false},
      {"the word twice", {tool, md5, {"--install", "--install", slot}}, true, false},
      {"the short option", {tool, md5, {"-i", slot}}, true, false},
      {"other tool", {"/bin/sh", "", {"-c", "id"}}, false, false},
      {"tool by relative name", {"true", "", {}}, false, false},
      {"option injection", {tool, md5, {"--install", slot, "--admindir=/tmp"}}, true, false},
      {"a path", {tool, "", {"--install", "/etc/shadow"}}, false, false},
      {"relative package", {tool, "", {"--install", "a.deb"}}, false, false},
      {"slot without descriptor", {tool, md5, {"--install", slot}}, false, false},
      {"descriptor without slot", {tool, "", {"--install"}}, true, false},
      {"two slots", {tool, md5, {"--install", slot, slot}}, true, false},
      {"digest not hexadecimal", {tool, std::string(32, 'g'), {"--install", slot}}, true, false},
      {"digest too short", {tool, "abc", {"--install", slot}}, true, false},
      {"digest without package", {tool, md5, {"--install"}}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const auto checked = privileged::CheckRequest(tool, c.request, c.descriptor, why);
    EXPECT_EQ(checked.has_value(), c.allowed) << why;
  }
  std::string why;
  EXPECT_FALSE(privileged::CheckRequest("", {"", "", {}}, false, why));
  EXPECT_FALSE(privileged::CheckRequest(tool, {tool, "", std::vector<std::string>(20, "--install")},
                                        false, why));
}

TEST(HelperProtocolTest, RunRequestsRoundTripAndMalformedOnesFail) {
  const auto decoded = privileged::DecodeRun(privileged::EncodeRun({"/t", "d", {"a", "", "b c"}}));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->tool, "/t");
  EXPECT_EQ(decoded->digest, "d");
  EXPECT_EQ(decoded->args, (std::vector<std::string>{"a", "", "b c"}));
  for (const std::string& bad : {std::string(), std::string("RUN"), std::string("RUN\0/t\0", 6),
                                 std::string("RUX\0/t\0\0", 8), std::string("RUN\0/t\0\0a", 9)}) {
    EXPECT_FALSE(privileged::DecodeRun(bad));
  }
  EXPECT_FALSE(
      privileged::DecodeRun(privileged::EncodeRun({"/t", "", std::vector<std::string>(20, "a")})));
}

TEST(HelperSettingsTest, PlaceAndInstallerTool) {
  EXPECT_EQ(privileged::HelperSettingsPath("/usr/libexec/velmora/velmora-privileged-helper"),
            "/etc/velmora/helper.conf");
  EXPECT_EQ(privileged::HelperSettingsPath("/r/usr/libexec/velmora/velmora-privileged-helper"),
            "/r/etc/velmora/helper.conf");
  EXPECT_FALSE(privileged::HelperSettingsPath("/opt/velmora/libexec/velmora-privileged-helper"));
  EXPECT_EQ(privileged::InstallerToolSetting("# c\ninstaller_tool = /a\n installer_tool=/b \n"),
            "/b");
  EXPECT_EQ(privileged::InstallerToolSetting("installer_tools = /a\n"), "");
}

// The helper program itself, installed in a system root of the test's own and started the
// way pkexec starts it (as root, with whatever process state the client has).
class HelperProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "the helper runs only from root-owned places; run as root";
    if (const std::string why = root_.Unusable(); !why.empty())
      GTEST_SKIP() << "no root-owned place for a test helper: " << why;
    runner_.UseHelperCommand({root_.helper()});
    runner_.Set_jsStr(sink_);
    package_ = dir_.Write("velmora-safe.deb", "package");
    md5_ = Md5OfText("package");
  }
  // Runs the installer through the helper on the package, handed over open.
  bool Install(Auther& runner) {
    const UniqueFd opened(::open(package_.c_str(), O_RDONLY | O_CLOEXEC));
    const HandedPackage handed{opened.get(), md5_, package_};
    const std::vector<std::string> args = {"--install", package_};
    return runner.executeCommandSynced(root_.tool(), &args, kJs, &handed);
  }
  // From now on the tool prints more than a pipe holds, so that it runs until its output
  // is read.
  void BlockingTool() { std::ofstream(root_.tool() + ".bytes", std::ios::trunc) << kBlockingBytes; }
  // Starts the tool on the package through a raw helper; its output in out.
  int RunOn(admin_test::RawHelper& helper, UniqueFd& out) {
    const UniqueFd package(::open(package_.c_str(), O_RDONLY | O_CLOEXEC));
    return helper.Request(
        privileged::EncodeRun({root_.tool(), md5_, {"--install", privileged::kPackageArgument}}),
        {package.get()}, &out);
  }
  // The staging folders in the helper's folder of copies.
  size_t Copies() const {
    size_t count = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(root_.Packages(), ignored))
      count += entry.path().filename().string().rfind(privileged::kStagingPrefix, 0) == 0;
    return count;
  }

  static constexpr long long kBlockingBytes = 1 << 20;

  admin_test::SystemRoot root_;
  TempDir dir_;
  std::string package_, md5_;
  std::shared_ptr<ThreadRecordingSink> sink_ = std::make_shared<ThreadRecordingSink>();
  Auther runner_;
};

TEST_F(HelperProgramTest, RunsTheInstallerOnAHandedPackageInACleanProcess) {
  {
    HostileState hostile;
    ASSERT_TRUE(runner_.fetchRight());
    EXPECT_TRUE(Install(runner_));
    EXPECT_TRUE(Install(runner_));  // the same helper again
  }
  EXPECT_EQ(sink_->scripts().size(), 4u);
  const auto runs = RecordedRuns(root_.tool());
  ASSERT_EQ(runs.size(), 2u);
  const std::string copy = runs[0].args.at(1);
  EXPECT_EQ(runs[0].args, (std::vector<std::string>{"--install", copy}));
  EXPECT_EQ(copy.rfind(root_.Packages() + "/velmora-package-", 0), 0u) << copy;
  EXPECT_NE(admin_test::ReadFile(root_.tool() + ".packages").find("\t" + md5_ + "\n"),
            std::string::npos);
  EXPECT_EQ(admin_test::StateFaults(admin_test::ReadFile(root_.tool() + ".state")),
            std::vector<std::string>{});
  for (const auto& run : runs)
    EXPECT_TRUE(RunUntil([&] { return admin_test::Collected(run.pid); }, 10));
  EXPECT_TRUE(RunUntil(
      [&] { return !std::filesystem::exists(std::filesystem::path(copy).parent_path()); }, 10))
      << "the helper left the private copy behind";
}

// Through the helper too, the tool's exit status comes back once its output has ended.
TEST_F(HelperProgramTest, TellsHowTheToolEnded) {
  for (const int status : {0, 2}) {
    SCOPED_TRACE(status);
    std::ofstream(root_.tool() + ".status", std::ios::trunc) << status;
    const UniqueFd opened(::open(package_.c_str(), O_RDONLY | O_CLOEXEC));
    const HandedPackage handed{opened.get(), md5_, package_};
    const std::vector<std::string> args = {"--install", package_};
    int code = -2;
    EXPECT_TRUE(runner_.executeCommandSynced(root_.tool(), &args, kJs, &handed, &code));
    EXPECT_EQ(code, status);
  }
  EXPECT_EQ(RecordedRuns(root_.tool()).size(), 2u);
}

// Anything but the configured tool, its fixed words and a handed package is refused, and
// names the client sends are never looked at.
TEST_F(HelperProgramTest, RefusesAnythingElse) {
  const std::string secret = root_.File("etc/velmora/helper.conf");
  struct Case {
    const char* name;
    std::string tool;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"another tool", "/bin/sh", {"-c", "touch " + root_.File("owned")}},
      {"a path instead of a handed package", root_.tool(), {"--install", secret}},
      {"parent steps", root_.tool(), {"--install", root_.File("etc/../etc/velmora/helper.conf")}},
      {"an option", root_.tool(), {"--install", "--force-all"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogWatch log;
    EXPECT_FALSE(runner_.executeCommandSynced(c.tool, &c.args, kJs));
    EXPECT_EQ(log.count("Error -60005 in AuthorizationExecuteWithPrivileges"), 1);
  }
  EXPECT_TRUE(sink_->scripts().empty());
  EXPECT_TRUE(RecordedRuns(root_.tool()).empty());
  EXPECT_FALSE(std::filesystem::exists(root_.File("owned")));
}

// The helper refuses to run (it never greets, so the right is not held) unless its
// settings, the tool and every folder above each are root's and writable by nobody else.
TEST(HelperTrustTest, RefusesToRunFromPlacesOthersCanChange) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "the helper runs only from root-owned places; run as root";
  using Root = admin_test::SystemRoot;
  const auto chown_nobody = [](const std::string& path) {
    return ::lchown(path.c_str(), 65534, 65534) == 0;
  };
  struct Case {
    const char* name;
    std::function<bool(const Root&)> spoil;
  };
  const Case cases[] = {
      {"settings writable by the group",
       [](const Root& r) { return ::chmod(r.File("etc/velmora/helper.conf").c_str(), 0664) == 0; }},
      {"settings writable by others",
       [](const Root& r) { return ::chmod(r.File("etc/velmora/helper.conf").c_str(), 0646) == 0; }},
      {"settings owned by another user",
       [&](const Root& r) { return chown_nobody(r.File("etc/velmora/helper.conf")); }},
      {"settings a symbolic link to a good file",
       [](const Root& r) {
         std::filesystem::rename(r.File("etc/velmora/helper.conf"), r.File("etc/good.conf"));
         std::filesystem::create_symlink(r.File("etc/good.conf"),
                                         r.File("etc/velmora/helper.conf"));
         return true;
       }},
      {"settings folder owned by another user",
       [&](const Root& r) { return chown_nobody(r.File("etc/velmora")); }},
      {"settings folder writable by the group",
       [](const Root& r) { return ::chmod(r.File("etc/velmora").c_str(), 0775) == 0; }},
      {"settings missing",
       [](const Root& r) { return std::filesystem::remove(r.File("etc/velmora/helper.conf")); }},
      {"no installer tool",
       [](const Root& r) {
         r.WriteSettings("# none\n");
         return true;
       }},
      {"tool writable by others",
       [](const Root& r) { return ::chmod(r.tool().c_str(), 0757) == 0; }},
      {"tool owned by another user", [&](const Root& r) { return chown_nobody(r.tool()); }},
      {"tool folder owned by another user",
       [&](const Root& r) { return chown_nobody(r.File("tools")); }},
      {"tool folder writable by all, sticky",
       [](const Root& r) { return ::chmod(r.File("tools").c_str(), 01777) == 0; }},
      {"system root owned by another user", [&](const Root& r) { return chown_nobody(r.path()); }},
      {"tool a symbolic link",
       [](const Root& r) {
         std::filesystem::create_symlink(r.tool(), r.File("tools/link"));
         r.WriteSettings("installer_tool = " + r.File("tools/link") + "\n");
         return true;
       }},
      {"tool through a linked folder",
       [](const Root& r) {
         std::filesystem::create_directory_symlink(r.File("tools"), r.File("linked"));
         r.WriteSettings("installer_tool = " + r.File("linked/installer") + "\n");
         return true;
       }},
      {"tool path with ..",
       [](const Root& r) {
         r.WriteSettings("installer_tool = " + r.File("etc/../tools/installer") + "\n");
         return true;
       }},
      {"tool by a relative name",
       [](const Root& r) {
         r.WriteSettings("installer_tool = installer\n");
         return true;
       }},
      {"helper folder writable by the group",
       [](const Root& r) { return ::chmod(r.File("usr/libexec/velmora").c_str(), 0775) == 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Root root;
    if (const std::string why = root.Unusable(); !why.empty())
      GTEST_SKIP() << "no root-owned place for a test helper: " << why;
    ASSERT_TRUE(c.spoil(root));
    Auther runner;
    runner.UseHelperCommand({root.helper()});
    EXPECT_FALSE(runner.fetchRight());
    EXPECT_TRUE(RecordedRuns(root.tool()).empty());
  }
  // A helper copied anywhere but an installed helper's place does not run either.
  Root root;
  const std::string elsewhere = root.File("usr/libexec/velmora-privileged-helper");
  std::filesystem::copy_file(root.helper(), elsewhere);
  Auther runner;
  runner.UseHelperCommand({elsewhere});
  EXPECT_FALSE(runner.fetchRight());
}

// Packets the helper cannot use are answered with a refusal, and the helper goes on; only
// the end of the socket ends it.
TEST_F(HelperProgramTest, RefusesBadPacketsAndGoesOn) {
  admin_test::RawHelper helper;
  ASSERT_TRUE(helper.Start({root_.helper()}));
  const UniqueFd package(::open(package_.c_str(), O_RDONLY | O_CLOEXEC));
  admin_test::OtherDescriptors others(dir_.path(), dir_.File("write-only"));
  for (const auto& c :
       admin_test::RefusedPackets(root_.tool(), package.get(), md5_, others.all())) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(helper.Request(c.packet, c.fds), privileged::kStatusDenied);
  }
  EXPECT_TRUE(RecordedRuns(root_.tool()).empty());
  UniqueFd out;
  EXPECT_EQ(helper.Request(privileged::EncodeRun(
                               {root_.tool(), md5_, {"--install", privileged::kPackageArgument}}),
                           {package.get()}, &out),
            0);
  ASSERT_TRUE(out.valid());
  EXPECT_EQ(admin_test::ReadToEnd(out.get()).size(), 1500u);
  EXPECT_EQ(RecordedRuns(root_.tool()).size(), 1u);
  EXPECT_EQ(helper.Finish(), 0);
}

// The session a process belongs to (field 6 of its stat line).
pid_t SessionOf(pid_t pid) {
  const std::string stat = admin_test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 0; i < 4; ++i)
    fields >> field;
  return static_cast<pid_t>(std::stol(field));
}

// Whatever its standard error is, the helper writes nothing there: a refusal made while a
// tool runs neither ends it (a pipe nobody reads) nor reaches the caller.
TEST_F(HelperProgramTest, SaysNothingToItsCaller) {
  BlockingTool();
  for (const bool reader_closed : {true, false}) {
    SCOPED_TRACE(reader_closed ? "standard error a pipe nobody reads" : "standard error a pipe");
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    UniqueFd reader(pipe_fds[0]), writer(pipe_fds[1]);
    admin_test::RawHelper helper;
    ASSERT_TRUE(helper.Start({root_.helper()}, {.error = writer.get()}));
    writer.reset();
    if (reader_closed)
      reader.reset();
    UniqueFd out;
    ASSERT_EQ(RunOn(helper, out), 0);
    EXPECT_EQ(helper.Request("HELLO", {}), privileged::kStatusDenied) << "the refusal ended it";
    EXPECT_EQ(admin_test::ReadToEnd(out.get()).size(), static_cast<size_t>(kBlockingBytes));
    EXPECT_EQ(helper.Finish(), 0);
    if (!reader_closed) {
      EXPECT_EQ(admin_test::ReadToEnd(reader.get()), "");
    }
    EXPECT_EQ(Copies(), 0u);
  }
}

// The helper and its tool leave the caller's session, so that the signals of the caller's
// terminal (sent to the foreground process group, whose leader a shell's job is) reach
// neither: the tool runs to its end and the helper goes on.
TEST_F(HelperProgramTest, LeavesTheCallersSessionAndTerminal) {
  BlockingTool();
  for (const bool leader : {false, true}) {
    SCOPED_TRACE(leader ? "started as a process group's leader" : "started in the caller's group");
    admin_test::RawHelper helper;
    ASSERT_TRUE(helper.Start({root_.helper()}, {.group_leader = leader}));
    UniqueFd first, second;
    ASSERT_EQ(RunOn(helper, first), 0);
    if (leader) {
      for (int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGHUP})
        ASSERT_EQ(::kill(-helper.pid(), signal), 0);
    } else {
      EXPECT_EQ(SessionOf(helper.pid()), helper.pid());
    }
    EXPECT_EQ(RunOn(helper, second), 0) << "the helper did not go on";
    EXPECT_EQ(admin_test::ReadToEnd(first.get()).size(), static_cast<size_t>(kBlockingBytes));
    EXPECT_EQ(admin_test::ReadToEnd(second.get()).size(), static_cast<size_t>(kBlockingBytes));
    EXPECT_EQ(helper.Finish(), 0);
    EXPECT_EQ(admin_test::StateFaults(admin_test::ReadFile(root_.tool() + ".state")),
              std::vector<std::string>{});
    EXPECT_EQ(Copies(), 0u);
  }
}

// A caller's hard limit that root may not raise (no CAP_SYS_RESOURCE) and that keeps the
// helper below what it needs stops it before it greets; a soft one it raises.
TEST_F(HelperProgramTest, StartsOnlyWithTheLimitsItNeeds) {
  const std::string large = dir_.Write("large.deb", std::string(64 * 1024, 'p'));
  package_ = large;
  md5_ = Md5OfText(std::string(64 * 1024, 'p'));
  struct Case {
    const char* limit;
    bool greets;
  };
  const Case cases[] = {
      {"--fsize=4096:", true},
      {"--fsize=4096:4096", false},
      {"--cpu=3600:3600", false},
      {"--nofile=16:16", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    admin_test::RawHelper helper;
    const bool greeted =
        helper.Start({"/usr/bin/prlimit", c.limit, "--", "/usr/bin/setpriv",
                      "--inh-caps=-sys_resource", "--bounding-set=-sys_resource", root_.helper()});
    ASSERT_EQ(greeted, c.greets);
    if (greeted) {
      UniqueFd out;
      EXPECT_EQ(RunOn(helper, out), 0);
      EXPECT_EQ(admin_test::ReadToEnd(out.get()).size(), 1500u);
    }
    EXPECT_EQ(helper.Finish(), greeted ? 0 : 3);
    EXPECT_EQ(Copies(), 0u);
  }
  EXPECT_EQ(RecordedRuns(root_.tool()).size(), 1u);
}

// At most eight copies exist at a time however many helpers run; one more comes when a
// tool has ended.
TEST_F(HelperProgramTest, CopiesAreCappedForTheWholeMachine) {
  BlockingTool();
  admin_test::RawHelper one, two;
  ASSERT_TRUE(one.Start({root_.helper()}));
  ASSERT_TRUE(two.Start({root_.helper()}));
  std::vector<UniqueFd> outs(privileged::kMaxStagedPackages);
  for (UniqueFd& out : outs)
    ASSERT_EQ(RunOn(one, out), 0);
  for (admin_test::RawHelper* helper : {&two, &one}) {
    UniqueFd refused;  // a tool started all the same ends as its output is closed
    EXPECT_EQ(RunOn(*helper, refused), privileged::kStatusDenied);
  }
  EXPECT_EQ(Copies(), privileged::kMaxStagedPackages);
  outs[0].reset();  // that tool ends (SIGPIPE) and its copy goes
  ASSERT_TRUE(RunUntil([&] { return Copies() < privileged::kMaxStagedPackages; }, 20))
      << "the copy of a tool that ended was not removed";
  UniqueFd more;
  EXPECT_EQ(RunOn(two, more), 0);
  outs[0] = std::move(more);
  for (const UniqueFd& out : outs)
    EXPECT_EQ(admin_test::ReadToEnd(out.get()).size(), static_cast<size_t>(kBlockingBytes));
  EXPECT_EQ(one.Finish(), 0);
  EXPECT_EQ(two.Finish(), 0);
  EXPECT_EQ(Copies(), 0u);
}

// A helper that was killed leaves its copy; the next one to start removes it, but not
// the copy of a helper that still runs.
TEST_F(HelperProgramTest, TheNextStartRemovesCopiesOfHelpersThatHaveGone) {
  BlockingTool();
  admin_test::RawHelper living, killed;
  ASSERT_TRUE(living.Start({root_.helper()}));
  ASSERT_TRUE(killed.Start({root_.helper()}));
  UniqueFd living_out, killed_out;
  ASSERT_EQ(RunOn(living, living_out), 0);
  ASSERT_EQ(RunOn(killed, killed_out), 0);
  ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
  EXPECT_EQ(killed.Finish(), -1);
  EXPECT_EQ(Copies(), 2u);
  admin_test::RawHelper next;
  ASSERT_TRUE(next.Start({root_.helper()}));
  EXPECT_EQ(Copies(), 1u) << "the killed helper's copy was kept, or the living one's removed";
  EXPECT_EQ(admin_test::ReadToEnd(living_out.get()).size(), static_cast<size_t>(kBlockingBytes));
  EXPECT_EQ(living.Finish(), 0);
  EXPECT_EQ(next.Finish(), 0);
  EXPECT_EQ(Copies(), 0u);
}

// A terminating signal ends the helper cleanly: the tool that runs ends first, then its
// copy goes.
TEST_F(HelperProgramTest, ATerminatingSignalEndsItOnceItsToolsHaveEnded) {
  BlockingTool();
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    admin_test::RawHelper helper;
    ASSERT_TRUE(helper.Start({root_.helper()}));
    UniqueFd out;
    ASSERT_EQ(RunOn(helper, out), 0);
    ASSERT_EQ(::kill(helper.pid(), signal), 0);
    EXPECT_EQ(admin_test::ReadToEnd(out.get()).size(), static_cast<size_t>(kBlockingBytes));
    EXPECT_EQ(helper.Finish(), 1);
    EXPECT_EQ(Copies(), 0u);
  }
}

TEST_F(HelperProgramTest, ARefusedRightIsNotAskedForAgain) {
  Auther refused;
  refused.UseHelperCommand({"/bin/false"});
  LogWatch log;
  EXPECT_FALSE(refused.fetchRight());
  EXPECT_FALSE(refused.executeCommandSynced(root_.tool(), nullptr, kJs));
  EXPECT_EQ(log.count("Error -60006 in AuthorizationExecuteWithPrivileges"), 1);
}

}  // namespace
