// velmora-privileged-helper: runs the installer tool as root for the assistant.
//
// Started once per run of the assistant through pkexec (the action
// "com.velmora.assistant.install"), with a SOCK_SEQPACKET socket as standard input (see
// helper_protocol.h). It takes no options and trusts nothing of its caller's: it resets the
// process state pkexec passes on, takes the installer tool from its own settings file
// (helper_settings.h) and refuses to run unless that file, the tool and every folder above
// each of them belong to root and nobody else may write them (trusted_file.h). Each request
// is checked (request_check.h); a package comes as a descriptor and is run from a private
// copy whose digest has been checked (package_staging.h), kept in the machine's one folder
// of copies (package_store.h) and removed once the tool has ended. Tools start in a clean
// process (clean_process.h) and are collected with waitpid.
//
// Nothing its caller set up may end it part-way: it leaves the caller's session and
// terminal, says what it refuses to the system log only (its standard output and error
// are /dev/null), ignores SIGPIPE and SIGXFSZ, and does not start without the resource
// limits it needs. A terminating signal ends it once its tools have ended, their copies
// removed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assistant/privileged/clean_process.h"
#include "assistant/privileged/descriptor_passing.h"
#include "assistant/privileged/helper_protocol.h"
#include "assistant/privileged/helper_settings.h"
#include "assistant/privileged/package_staging.h"
#include "assistant/privileged/package_store.h"
#include "assistant/privileged/request_check.h"
#include "assistant/privileged/trusted_file.h"
#include "assistant/privileged/unique_fd.h"

namespace {

using privileged::AttachDescriptors;
using privileged::DescriptorSpace;
using privileged::TakeDescriptors;
using privileged::UniqueFd;

constexpr size_t kMaxDescriptors = 4;  // room for more than the one a request may carry

// Signals read from the signalfd: finished tools, and those that end the helper.
constexpr int kWatchedSignals[] = {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT};
// Signals a terminal sends its foreground process group.
constexpr int kTerminalSignals[] = {SIGINT, SIGQUIT, SIGTSTP, SIGHUP, SIGTTIN, SIGTTOU};

struct NeededLimit {
  int resource;
  rlim_t least;
  const char* name;
};
// What the helper needs to copy a package and wait for its tools, whatever its caller set.
constexpr NeededLimit kNeededLimits[] = {
    {RLIMIT_FSIZE, static_cast<rlim_t>(privileged::kMaxPackageBytes), "file size"},
    {RLIMIT_CPU, RLIM_INFINITY, "processor time"},
    {RLIMIT_NOFILE, 64, "open files"},
};

// The helper's messages go to the system log (authpriv), never to its caller.
void Say(const std::string& text, int priority = LOG_WARNING) {
  ::syslog(priority, "%s", text.c_str());
}

void DiscardStandardOutput() {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0)
    return;
  ::dup2(null, 1);
  ::dup2(null, 2);
  if (null > 2)
    ::close(null);
}

// Nothing of the caller's process state counts: default dispositions (SIGPIPE and SIGXFSZ
// ignored, so that a closed pipe or a limit is an error of the call and never the end of
// the helper), the system's limits, a umask that keeps the staging copies private, "/" as
// working folder, standard output and error /dev/null.
void ResetOwnState() {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal)
    ::sigaction(signal, &fallback, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::umask(077);
  privileged::ApplySystemLimits();
  DiscardStandardOutput();
  if (::chdir("/") != 0)
    Say("cannot change to /");
}

// The limit the helper needs but could not set, or nullptr.
const char* MissingLimit() {
  for (const NeededLimit& need : kNeededLimits) {
    rlimit value{};
    const auto resource = static_cast<__rlimit_resource>(need.resource);
    if (::getrlimit(resource, &value) != 0)
      return need.name;
    if (value.rlim_cur != RLIM_INFINITY && value.rlim_cur < need.least)
      return need.name;
  }
  return nullptr;
}

// Leaves the caller's session and its terminal. A process that leads its process group
// (as a shell's job does) cannot start a session: it then waits, deaf to its terminal's
// signals and holding none of the caller's descriptors, for a child that carries on in a
// session of its own, and ends as that child ends.
bool LeaveCallersSession() {
  if (::setsid() >= 0)
    return true;
  // The terminal's signals are held from before the fork until the waiting parent ignores
  // them (which drops any that came meanwhile): the child may already serve requests
  // while the parent has not yet got that far.
  sigset_t terminal, before;
  sigemptyset(&terminal);
  for (int signal : kTerminalSignals)
    sigaddset(&terminal, signal);
  ::sigprocmask(SIG_BLOCK, &terminal, &before);
  const pid_t child = ::fork();
  if (child < 0) {
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return false;
  }
  if (child == 0) {
    const bool left = ::setsid() >= 0;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return left;
  }
  for (int signal : kTerminalSignals)
    ::signal(signal, SIG_IGN);
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null >= 0)
    ::dup2(null, 0);  // the socket stays the child's alone
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// A signalfd of the watched signals, which are blocked.
UniqueFd WatchSignals() {
  sigset_t watched;
  sigemptyset(&watched);
  for (int signal : kWatchedSignals)
    sigaddset(&watched, signal);
  ::sigprocmask(SIG_SETMASK, &watched, nullptr);
  return UniqueFd(::signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK));
}

std::string OwnProgram() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
}

// The configured installer tool, once the helper, its settings and the tool have passed
// their checks; nullopt (with the reason said) otherwise.
std::optional<std::string> TrustedTool(const std::string& self) {
  std::string why;
  const auto settings_path = privileged::HelperSettingsPath(self);
  if (!settings_path) {
    Say(self + " is not an installed helper (" + privileged::kHelperProgramSuffix + ")");
    return std::nullopt;
  }
  if (!privileged::IsTrustedProgram(self, why)) {
    Say(why);
    return std::nullopt;
  }
  const UniqueFd settings = privileged::OpenTrustedFile(*settings_path, why);
  if (!settings.valid()) {
    Say(why);
    return std::nullopt;
  }
  std::string text;
  char block[4096];
  for (;;) {
    const ssize_t n = ::read(settings.get(), block, sizeof(block));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0 || text.size() > 65536)
      break;
    text.append(block, static_cast<size_t>(n));
  }
  const std::string tool = privileged::InstallerToolSetting(text);
  if (tool.empty()) {
    Say(*settings_path + " names no installer_tool");
    return std::nullopt;
  }
  if (!privileged::IsTrustedProgram(tool, why)) {
    Say(why);
    return std::nullopt;
  }
  return tool;
}

// A status, with the tool's output and the pipe its end will be told on when it started.
bool SendStatus(int socket, int status, int out = -1, int end = -1) {
  msghdr message{};
  iovec part{&status, sizeof(status)};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[DescriptorSpace(2)] = {};
  const int fds[2] = {out, end};
  const size_t count = out < 0 ? 0 : end < 0 ? 1 : 2;
  AttachDescriptors(message, std::span<const int>(fds, count), control);
  ssize_t n;
  do {
    n = ::sendmsg(socket, &message, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n >= 0;
}

struct Packet {
  enum class Kind { kData, kEnd, kError } kind = Kind::kError;
  std::string bytes;
  bool usable = true;  // false: too long or with descriptors cut off
  std::vector<UniqueFd> descriptors;
};

Packet Receive(int socket, std::string& buffer) {
  Packet packet;
  msghdr message{};
  iovec part{buffer.data(), buffer.size()};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[DescriptorSpace(kMaxDescriptors)];
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  const ssize_t n = ::recvmsg(socket, &message, MSG_TRUNC | MSG_CMSG_CLOEXEC);
  if (n < 0)
    return packet;
  packet.descriptors = TakeDescriptors(message);
  if (n == 0 && packet.descriptors.empty()) {
    // A packet without bytes and the end of the socket read alike; only a socket whose
    // other end has gone is the end.
    pollfd state{socket, POLLIN | POLLRDHUP, 0};
    if (::poll(&state, 1, 0) > 0 && (state.revents & (POLLRDHUP | POLLHUP)) != 0) {
      packet.kind = Packet::Kind::kEnd;
      return packet;
    }
  }
  packet.kind = Packet::Kind::kData;
  packet.usable = static_cast<size_t>(n) <= buffer.size() && (message.msg_flags & MSG_CTRUNC) == 0;
  packet.bytes.assign(buffer.data(), std::min(static_cast<size_t>(n), buffer.size()));
  return packet;
}

class Helper {
 public:
  Helper(std::string tool, privileged::PackageStore& store)
      : tool_(std::move(tool)), store_(store) {}

  // Answers one packet: a status, with the tool's output when it was started.
  bool Answer(const Packet& packet) {
    std::string why;
    std::optional<privileged::RunRequest> request;
    if (!packet.usable || packet.bytes.empty() || packet.descriptors.size() > 1)
      why = "unusable packet";
    else if (!(request = privileged::DecodeRun(packet.bytes)))
      why = "malformed request";
    std::optional<privileged::CheckedRequest> checked;
    if (request)
      checked = privileged::CheckRequest(tool_, *request, packet.descriptors.size() == 1, why);
    if (checked && !privileged::IsTrustedProgram(tool_, why))
      checked.reset();
    std::unique_ptr<privileged::StagedPackage> staged;
    if (checked && checked->package) {
      staged = store_.Stage(packet.descriptors[0].get(), request->digest, why);
      if (!staged)
        checked.reset();
    }
    if (!checked) {
      Say("refused: " + why);
      return SendStatus(0, privileged::kStatusDenied);
    }
    for (std::string& arg : checked->args) {
      if (arg == privileged::kPackageArgument)
        arg = staged->path();
    }
    // The tool's wait status is told on a socket of its own once it has been collected
    // (a socket: telling a client that has gone raises no SIGPIPE).
    int end[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, end) != 0) {
      Say(std::string("cannot make a socket pair: ") + std::strerror(errno));
      return SendStatus(0, privileged::kStatusExecuteFailure);
    }
    UniqueFd end_read(end[0]), end_write(end[1]);
    pid_t pid = -1;
    UniqueFd out;
    const int error = privileged::StartTool(checked->tool, checked->args, pid, out);
    if (error != 0) {
      Say("cannot start " + checked->tool + ": " + std::strerror(error));
      return SendStatus(0, privileged::kStatusExecuteFailure);
    }
    if (staged)
      staged_[pid] = std::move(staged);
    ends_[pid] = std::move(end_write);
    return SendStatus(0, 0, out.get(), end_read.get());
  }

  // Collects every finished tool; removes its package copy and tells its wait status.
  void Collect(bool wait_for_all) {
    for (;;) {
      int status = 0;
      const pid_t pid = ::waitpid(-1, &status, wait_for_all ? 0 : WNOHANG);
      if (pid < 0 && errno == EINTR)
        continue;
      if (pid <= 0)
        return;
      staged_.erase(pid);
      if (const auto end = ends_.find(pid); end != ends_.end()) {
        // The buffer always has room for one int; a client that has gone is no error.
        (void)!::send(end->second.get(), &status, sizeof(status), MSG_NOSIGNAL | MSG_DONTWAIT);
        ends_.erase(end);
      }
    }
  }

 private:
  std::string tool_;
  privileged::PackageStore& store_;
  std::map<pid_t, std::unique_ptr<privileged::StagedPackage>> staged_;
  std::map<pid_t, UniqueFd> ends_;  // where each running tool's end is told
};

}  // namespace

int main(int argc, char**) {
  ::openlog("velmora-privileged-helper", LOG_PID, LOG_AUTHPRIV);
  ResetOwnState();
  if (argc != 1) {
    Say("takes no arguments");
    return 2;
  }
  if (!LeaveCallersSession()) {
    Say(std::string("cannot leave the caller's session: ") + std::strerror(errno), LOG_ERR);
    return 2;
  }
  const UniqueFd signals = WatchSignals();
  struct stat input {};
  if (!signals.valid() || ::fstat(0, &input) != 0 || !S_ISSOCK(input.st_mode)) {
    Say("standard input is not the assistant's socket");
    return 2;
  }
  // Where the caller's hard limits keep the helper below what it needs (root may not raise
  // them without CAP_SYS_RESOURCE), it does not start rather than fail part-way.
  if (const char* limit = MissingLimit()) {
    Say(std::string("the caller's limit of ") + limit + " is too low", LOG_ERR);
    return 3;
  }
  const std::string self = OwnProgram();
  const auto tool = TrustedTool(self);
  if (!tool)
    return 3;  // ends without a greeting: the assistant holds no right
  std::string why;
  const auto packages_path = privileged::HelperPackagesPath(self);
  const auto store = packages_path ? privileged::PackageStore::Open(*packages_path, why) : nullptr;
  if (!store) {
    Say(why, LOG_ERR);
    return 3;
  }

  if (::send(0, privileged::kReady, sizeof(privileged::kReady) - 1, MSG_NOSIGNAL) < 0)
    return 1;
  Helper helper(*tool, *store);
  std::string buffer(privileged::kMaxPacket, '\0');
  for (;;) {
    pollfd waits[2] = {{0, POLLIN, 0}, {signals.get(), POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return 1;
    }
    if (waits[1].revents & POLLIN) {
      bool ending = false;
      signalfd_siginfo info;
      while (::read(signals.get(), &info, sizeof(info)) == sizeof(info))
        ending |= info.ssi_signo != static_cast<uint32_t>(SIGCHLD);
      if (ending) {
        // Told to end: no more requests; the tools running end first, then their copies go.
        Say("ending on a signal; waiting for the tools that run");
        helper.Collect(true);
        return 1;
      }
      helper.Collect(false);
    }
    if (waits[0].revents == 0)
      continue;
    const Packet packet = Receive(0, buffer);
    if (packet.kind == Packet::Kind::kError && (errno == EINTR || errno == EAGAIN))
      continue;
    if (packet.kind != Packet::Kind::kData) {
      // The assistant has gone: the tools still running end first, then their copies go.
      helper.Collect(true);
      return packet.kind == Packet::Kind::kEnd ? 0 : 1;
    }
    if (!helper.Answer(packet)) {
      helper.Collect(true);
      return 1;
    }
  }
}
