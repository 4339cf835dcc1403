// Runs as an unprivileged user in the polkit test and tries what a program of the user's
// could try against the privileged helper, started through pkexec. Each command prints
// one line of results; the test script judges them together with what only root can
// have written (the stand-in installer's records).
//
// usage: polkit_probe install TOOL PACKAGE MD5      right, start and callbacks of one install
//        polkit_probe hostile TOOL PACKAGE MD5      the same from a hostile process state
//        polkit_probe args TOOL ROOT_ONLY_FOLDER    hostile argument lists; their statuses
//        polkit_probe packets TOOL PACKAGE MD5 DIR  hostile packets, then one good request
//        polkit_probe race TOOL PACKAGE MD5 SECRET OTHER N
//                                                   N installs while PACKAGE is swapped
//        polkit_probe flows                         (from a system bundle's bin/) the update
//                                                   check, a component's install and its
//                                                   uninstall against the demo bank
//        polkit_probe repair TYPE                   the component TYPE of the stored
//                                                   configuration checked, repaired, checked,
//                                                   uninstalled, checked, repaired, checked
//        polkit_probe check-state STATE_FILE        (as root) faults of a tool's state
//   What a caller sets up around the helper (the tool printing more than a pipe holds):
//        polkit_probe quiet TOOL PACKAGE MD5        standard error a pipe nobody reads
//        polkit_probe terminal TOOL PACKAGE MD5     pkexec leads the foreground group of a
//                                                   terminal; Ctrl+C while the tool runs
//        polkit_probe two-helpers TOOL PACKAGE MD5  copies held by two helpers at once
//        polkit_probe low-limit                     a hard file-size limit below a package
// The helper is the deployment setting "privileged_helper" (VELMORA_PRIVILEGED_HELPER).
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>

#include <chrono>

#include "assistant/auther.h"
#include "assistant/component_check.h"
#include "assistant/component_install.h"
#include "assistant/self_update.h"
#include "assistant/settings_store.h"
#include "assistant/system_log.h"
#include "tests/admin/raw_helper.h"
#include "tests/admin/tool_state.h"

namespace {

using admin_test::UniqueFd;

class CountingSink : public ScriptSink {
 public:
  void Perform(const std::string&) override { ++count; }
  std::atomic<int> count{0};
};

// Statuses of refused starts, from the runner's log lines.
class Statuses {
 public:
  Statuses() {
    SetAssistantLogObserver([this](const std::string& line) {
      int status = 0;
      if (std::sscanf(line.c_str(), "Error %d in AuthorizationExecuteWithPrivileges", &status) ==
          1) {
        std::lock_guard<std::mutex> hold(lock_);
        seen_.push_back(status);
      }
    });
  }
  ~Statuses() { SetAssistantLogObserver({}); }
  std::vector<int> seen() {
    std::lock_guard<std::mutex> hold(lock_);
    return seen_;
  }

 private:
  std::mutex lock_;
  std::vector<int> seen_;
};

bool Install(const std::string& tool, const std::string& package, const std::string& md5) {
  const UniqueFd opened(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
  const HandedPackage handed{opened.get(), md5, package};
  const std::vector<std::string> args = {"--install", package};
  return auther->executeCommandSynced(tool, &args, "Software_Page()",
                                      opened.valid() ? &handed : nullptr);
}

int InstallOnce(const std::string& tool, const std::string& package, const std::string& md5) {
  auto sink = std::make_shared<CountingSink>();
  auther->Set_jsStr(sink);
  const bool right = auther->fetchRight();
  const bool started = right && Install(tool, package, md5);
  std::printf("right=%d started=%d callbacks=%d\n", right, started, sink->count.load());
  return 0;
}

// What a hostile caller hands on: umask 000, low soft limits, blocked and ignored signals,
// an inheritable descriptor, a loader variable, the lowest priority and the first place
// for the out-of-memory killer.
void BecomeHostile() {
  ::umask(0);
  if (::setpriority(PRIO_PROCESS, 0, 19) != 0)
    std::fprintf(stderr, "cannot lower the priority\n");
  if (FILE* oom = std::fopen("/proc/self/oom_score_adj", "w")) {
    std::fputs("1000", oom);
    std::fclose(oom);
  }
  for (const auto& [resource, soft] : {std::pair{RLIMIT_FSIZE, 4096}, {RLIMIT_NOFILE, 64}}) {
    rlimit limit{};
    ::getrlimit(resource, &limit);
    limit.rlim_cur = static_cast<rlim_t>(soft);
    ::setrlimit(resource, &limit);
  }
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int s : {SIGHUP, SIGINT, SIGTERM, SIGCHLD})
    sigaddset(&blocked, s);
  ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGQUIT, SIG_IGN);
  (void)::open("/dev/null", O_RDONLY);  // inheritable
  ::setenv("LD_LIBRARY_PATH", "/nonexistent", 1);
  ::setenv("GCONV_PATH", "/nonexistent", 1);
}

int Args(const std::string& tool, const std::string& root_only) {
  auto sink = std::make_shared<CountingSink>();
  auther->Set_jsStr(sink);
  if (!auther->fetchRight()) {
    std::printf("right=0\n");
    return 0;
  }
  const std::vector<std::vector<std::string>> cases = {
      {"--install", "--admindir=/tmp"},
      {"--force-all", "--install"},
      {"-i"},
      {"--install", "relative.deb"},
      {"--install", "../../etc/shadow"},
      {"--install", "/etc/shadow"},
      {"--install", root_only + "/exists/../x"},
      {"--install", root_only + "/missing/../x"},
      {"-pkg\n--force-all"},
      {"--install", std::string("a\0b", 3)},
      {"@package"},
  };
  Statuses statuses;
  int started = 0;
  for (const auto& args : cases)
    started += auther->executeCommandSynced(tool, &args, "Software_Page()");
  const std::vector<std::string> none;
  started += auther->executeCommandSynced("/bin/sh", &none, "Software_Page()");
  std::string seen;
  for (int status : statuses.seen())
    seen += " " + std::to_string(status);
  std::printf("started=%d callbacks=%d statuses=%s\n", started, sink->count.load(), seen.c_str());
  return 0;
}

int Packets(const std::string& tool,
            const std::string& package,
            const std::string& md5,
            const std::string& dir) {
  admin_test::RawHelper helper;
  const std::string pkexec = "/usr/bin/pkexec";
  if (!helper.Start({pkexec, Auther::HelperProgramPath()})) {
    std::printf("right=0\n");
    return 0;
  }
  const UniqueFd opened(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
  admin_test::OtherDescriptors others(dir, dir + "/write-only");
  const auto cases = admin_test::RefusedPackets(tool, opened.get(), md5, others.all());
  size_t refused = 0;
  for (const auto& c : cases) {
    const int status = helper.Request(c.packet, c.fds);
    if (status == privileged::kStatusDenied)
      ++refused;
    else
      std::printf("not refused (%d): %s\n", status, c.name.c_str());
  }
  UniqueFd out;
  const int status = helper.Request(
      privileged::EncodeRun({tool, md5, {"--install", privileged::kPackageArgument}}),
      {opened.get()}, &out);
  const size_t output = out.valid() ? admin_test::ReadToEnd(out.get()).size() : 0;
  std::printf("refused=%zu/%zu then status=%d output=%zu exit=%d\n", refused, cases.size(), status,
              output, helper.Finish());
  return 0;
}

int Race(const std::string& tool,
         const std::string& package,
         const std::string& md5,
         const std::string& secret,
         const std::string& other,
         int rounds) {
  auto sink = std::make_shared<CountingSink>();
  auther->Set_jsStr(sink);
  if (!auther->fetchRight()) {
    std::printf("right=0\n");
    return 0;
  }
  // The package's name keeps naming other things, each swap one atomic exchange: the
  // checked file, a link to a file only root may read, another file of the user's.
  const std::string link = package + ".link", another = package + ".other";
  std::error_code ignored;
  std::filesystem::remove(link, ignored);
  std::filesystem::create_symlink(secret, link);
  std::filesystem::copy_file(other, another, std::filesystem::copy_options::overwrite_existing);
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    for (long i = 0; !stop; ++i) {
      const std::string& with = i % 2 ? link : another;
      if (::renameat2(AT_FDCWD, package.c_str(), AT_FDCWD, with.c_str(), RENAME_EXCHANGE) == 0)
        ++swaps;
    }
  });
  Statuses statuses;
  int started = 0;
  for (int i = 0; i < rounds; ++i) {
    // Every request meets a name that has changed since the one before.
    const long seen = swaps;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (swaps == seen && std::chrono::steady_clock::now() < end)
      std::this_thread::yield();
    started += Install(tool, package, md5);
  }
  stop = true;
  swapper.join();
  std::map<int, int> refusals;
  for (int status : statuses.seen())
    ++refusals[status];
  std::string refused;
  for (const auto& [status, count] : refusals)
    refused += " " + std::to_string(status) + "x" + std::to_string(count);
  std::printf("rounds=%d started=%d refused=%s swaps=%s\n", rounds, started, refused.c_str(),
              swaps >= rounds ? "many" : "few");
  return 0;
}

// Answers every question with its first button ("是").
class YesAlerts : public ModalAlerts {
 public:
  int RunModal(const AlertSpec&) override {
    ++asked;
    return 0;
  }
  int asked = 0;
};

bool RunUntil(const std::function<bool()>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < end) {
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(1000);
  }
  return done();
}

// The flows a user runs, in a system bundle: the automatic update check (configuration
// fetched and stored, the update question answered "是", the package downloaded and
// opened), a repair of the "safe" component (download, check, install as root) and its
// uninstall (a shipped package, as root).
int Flows() {
  SetAssistantLogObserver(
      [](const std::string& line) { std::fprintf(stderr, "assistant: %s\n", line.c_str()); });
  auto alerts = std::make_shared<YesAlerts>();
  std::string opened;
  SelfUpdateHooks hooks;
  hooks.alerts = alerts;
  hooks.open_file = [&](const std::string& path) { opened = path; };
  SetSelfUpdateHooks(hooks);
  checkUpdate();
  const bool updated = RunUntil([&] { return !opened.empty(); }, 60);

  auto page = std::make_shared<CountingSink>();
  auto assistant = std::make_shared<CountingSink>();
  FixSys("safe", "0", false, page, assistant);
  RunUntil([&] { return assistant->count >= 3; }, 60);
  const int installed = assistant->count;
  ChangeSoftware("safe", "0", assistant);  // runs in line
  std::printf("asked=%d update=%s update_time=%d progress=%d installed=%d uninstalled=%d\n",
              alerts->asked, updated ? opened.c_str() : "none", getLastUpdateTime() != "0",
              page->count.load(), installed, assistant->count - installed);
  return 0;
}

// A page that keeps the scripts it was given.
class RecordingSink : public ScriptSink {
 public:
  void Perform(const std::string& script) override {
    std::lock_guard<std::mutex> hold(lock_);
    scripts_.push_back(script);
  }
  bool Saw(const std::string& prefix) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& s : scripts_)
      if (s.rfind(prefix, 0) == 0)
        return true;
    return false;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> scripts_;
};

// A component's repair and uninstall with the real installer, told by its status after each
// run and "(failed)" for a run the runner logged as failed.
int Repair(const std::string& type) {
  std::mutex lock;
  std::vector<std::string> failures;
  SetAssistantLogObserver([&](const std::string& line) {
    std::fprintf(stderr, "assistant: %s\n", line.c_str());
    if (line.find(" failed (") != std::string::npos) {
      std::lock_guard<std::mutex> hold(lock);
      failures.push_back(line);
    }
  });
  const auto failed = [&] {
    std::lock_guard<std::mutex> hold(lock);
    const bool any = !failures.empty();
    failures.clear();
    return any ? "(failed)" : "";
  };
  auto page = std::make_shared<RecordingSink>();
  std::string statuses = "before=" + CheckComponent(type).status;
  const auto repair = [&](const char* name) {
    auto assistant = std::make_shared<RecordingSink>();
    FixSys(type, "0", false, page, assistant);
    // The callback comes when the installer's output has ended; a request the helper
    // refuses still waits for its turn, which comes once that run has ended.
    if (!RunUntil([&] { return assistant->Saw("fix_all_callback("); }, 120))
      std::fprintf(stderr, "the %s gave no callback within 120 s\n", name);
    auther->executeCommandSynced("/bin/false", nullptr, "");
    statuses += std::string(" ") + name + "=" + CheckComponent(type).status + failed();
  };
  repair("repaired");
  auto assistant = std::make_shared<RecordingSink>();
  ChangeSoftware(type, "0", assistant);  // runs in line until the installer has ended
  statuses += " uninstalled=" + CheckComponent(type).status + failed();
  repair("again");
  SetAssistantLogObserver({});
  std::printf("%s\n", statuses.c_str());
  return 0;
}

// --- What a caller sets up around the helper's process -----------------------------------

const char kPkexec[] = "/usr/bin/pkexec";

// One request for the tool on the package; its status, its output in out.
int RunOn(admin_test::RawHelper& helper,
          const std::string& tool,
          const std::string& package,
          const std::string& md5,
          UniqueFd& out) {
  const UniqueFd opened(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
  return helper.Request(privileged::EncodeRun({tool, md5, {"--install", privileged::kPackageArgument}}),
                        {opened.get()}, &out);
}

// Standard error a pipe whose reader has gone; a refusal comes while the tool runs.
int Quiet(const std::string& tool, const std::string& package, const std::string& md5) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
    return 1;
  UniqueFd reader(pipe_fds[0]), writer(pipe_fds[1]);
  reader.reset();
  admin_test::RawHelper helper;
  if (!helper.Start({kPkexec, Auther::HelperProgramPath()}, {.error = writer.get()})) {
    std::printf("right=0\n");
    return 0;
  }
  writer.reset();
  UniqueFd out;
  const int started = RunOn(helper, tool, package, md5, out);
  const int refused = helper.Request("HELLO", {});
  const size_t output = out.valid() ? admin_test::ReadToEnd(out.get()).size() : 0;
  std::printf("status=%d refused=%d output=%zu exit=%d\n", started, refused, output,
              helper.Finish());
  return 0;
}

// pkexec started as a shell starts a job: leading the foreground process group of a
// terminal the user controls. A witness in that group tells when Ctrl+C has been sent.
int Terminal(const std::string& tool, const std::string& package, const std::string& md5) {
  const UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master.valid() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
    return 1;
  const std::string terminal = ::ptsname(master.get());
  int pair[2], witness_fds[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0 ||
      ::pipe2(witness_fds, O_CLOEXEC) != 0)
    return 1;
  UniqueFd mine(pair[0]), theirs(pair[1]), heard(witness_fds[0]), tell(witness_fds[1]);
  const std::string helper_path = Auther::HelperProgramPath();
  const char* argv[] = {kPkexec, helper_path.c_str(), nullptr};
  const pid_t leader = ::fork();
  if (leader == 0) {
    sigset_t interrupt, before;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    const int slave = ::setsid() < 0 ? -1 : ::open(terminal.c_str(), O_RDWR);  // its terminal
    ::sigprocmask(SIG_BLOCK, &interrupt, &before);
    if (slave < 0 || ::fork() == 0) {
      // The witness: one more member of the foreground group.
      for (int fd : {mine.get(), theirs.get(), heard.get(), master.get()})
        ::close(fd);
      int signal = 0;
      (void)!::write(tell.get(), "r", 1);
      if (slave >= 0 && ::sigwait(&interrupt, &signal) == 0)
        (void)!::write(tell.get(), "i", 1);
      ::_exit(0);
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ::dup2(theirs.get(), 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    ::execv(kPkexec, const_cast<char* const*>(argv));
    ::_exit(127);
  }
  theirs.reset();
  tell.reset();
  char note = 0;
  admin_test::RawHelper helper;
  if (leader < 0 || ::read(heard.get(), &note, 1) != 1 || !helper.Adopt(std::move(mine), leader)) {
    std::printf("right=0\n");
    return 0;
  }
  UniqueFd first, second;
  const int started = RunOn(helper, tool, package, md5, first);
  (void)!::write(master.get(), "\x03", 1);  // Ctrl+C
  const bool interrupted = ::read(heard.get(), &note, 1) == 1 && note == 'i';
  const int again = RunOn(helper, tool, package, md5, second);
  const size_t output = first.valid() ? admin_test::ReadToEnd(first.get()).size() : 0;
  const size_t more = second.valid() ? admin_test::ReadToEnd(second.get()).size() : 0;
  std::printf("interrupted=%d status=%d again=%d output=%zu,%zu exit=%d\n", interrupted, started,
              again, output, more, helper.Finish());
  while (::wait(nullptr) > 0) {
  }
  return 0;
}

// Two helpers of the one user, each asked for more copies than the machine allows.
int TwoHelpers(const std::string& tool, const std::string& package, const std::string& md5) {
  admin_test::RawHelper one, two;
  if (!one.Start({kPkexec, Auther::HelperProgramPath()}) ||
      !two.Start({kPkexec, Auther::HelperProgramPath()})) {
    std::printf("right=0\n");
    return 0;
  }
  std::vector<UniqueFd> outs;
  int first = 0, second = 0;
  for (int i = 0; i < 9; ++i) {
    UniqueFd out;
    first += RunOn(one, tool, package, md5, out) == 0;
    outs.push_back(std::move(out));
  }
  for (int i = 0; i < 2; ++i) {
    UniqueFd out;
    second += RunOn(two, tool, package, md5, out) == 0;
    outs.push_back(std::move(out));
  }
  for (const UniqueFd& out : outs) {
    if (out.valid())
      admin_test::ReadToEnd(out.get());
  }
  std::printf("first=%d second=%d exit=%d,%d\n", first, second, one.Finish(), two.Finish());
  return 0;
}

// A hard file-size limit below the size of a package, which root cannot raise where it
// lacks CAP_SYS_RESOURCE.
int LowLimit() {
  const rlimit low{4096, 4096};
  ::setrlimit(RLIMIT_FSIZE, &low);
  admin_test::RawHelper helper;
  const bool greeted = helper.Start({kPkexec, Auther::HelperProgramPath()});
  std::printf("right=%d exit=%d\n", greeted, helper.Finish());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() == 4 && a[0] == "install")
    return InstallOnce(a[1], a[2], a[3]);
  if (a.size() == 4 && a[0] == "hostile") {
    BecomeHostile();
    return InstallOnce(a[1], a[2], a[3]);
  }
  if (a.size() == 3 && a[0] == "args")
    return Args(a[1], a[2]);
  if (a.size() == 5 && a[0] == "packets")
    return Packets(a[1], a[2], a[3], a[4]);
  if (a.size() == 7 && a[0] == "race")
    return Race(a[1], a[2], a[3], a[4], a[5], std::stoi(a[6]));
  if (a.size() == 1 && a[0] == "flows")
    return Flows();
  if (a.size() == 2 && a[0] == "repair")
    return Repair(a[1]);
  if (a.size() == 2 && a[0] == "check-state") {
    const auto faults = admin_test::StateFaults(admin_test::ReadFile(a[1]));
    for (const auto& fault : faults)
      std::printf("fault: %s\n", fault.c_str());
    std::printf("%s\n", faults.empty() ? "clean" : "not clean");
    return 0;
  }
  if (a.size() == 4 && a[0] == "quiet")
    return Quiet(a[1], a[2], a[3]);
  if (a.size() == 4 && a[0] == "terminal")
    return Terminal(a[1], a[2], a[3]);
  if (a.size() == 4 && a[0] == "two-helpers")
    return TwoHelpers(a[1], a[2], a[3]);
  if (a.size() == 1 && a[0] == "low-limit")
    return LowLimit();
  std::fprintf(stderr, "usage: see the head of polkit_probe.cc\n");
  return 2;
}
