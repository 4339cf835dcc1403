// velmora-privileged-helper: runs the installer tool as root for the assistant.
//
// Started once per run of the assistant through pkexec (the action
// "com.velmora.assistant.install"), with a SOCK_SEQPACKET socket as standard input (see
// helper_protocol.h). It takes no options and trusts nothing of its caller's: it resets the
// process state pkexec passes on, takes the installer tool from its own settings file
// (helper_settings.h) and refuses to run unless that file, the tool and every folder above
// each of them belong to root and nobody else may write them (trusted_file.h). Each request
// is checked (request_check.h); a package comes as a descriptor and is run from a private
// copy whose digest has been checked (package_staging.h), removed once the tool has ended.
// Tools start in a clean process (clean_process.h) and are collected with waitpid.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assistant/privileged/clean_process.h"
#include "assistant/privileged/helper_protocol.h"
#include "assistant/privileged/helper_settings.h"
#include "assistant/privileged/package_staging.h"
#include "assistant/privileged/request_check.h"
#include "assistant/privileged/trusted_file.h"
#include "assistant/privileged/unique_fd.h"

namespace {

using privileged::UniqueFd;

constexpr size_t kMaxStagedPackages = 8;  // packages copied for tools still running
constexpr size_t kMaxDescriptors = 4;     // room for more than the one a request may carry

void Say(const std::string& text) {
  std::fprintf(stderr, "velmora-privileged-helper: %s\n", text.c_str());
}

// Nothing of the caller's process state counts: default dispositions and limits, a umask
// that keeps the staging copies private, "/" as working folder. SIGCHLD is blocked and
// read from a signalfd so that finished tools are collected in the main loop.
UniqueFd ResetOwnState() {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal)
    ::sigaction(signal, &fallback, nullptr);
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  ::sigprocmask(SIG_SETMASK, &child, nullptr);
  ::umask(077);
  privileged::ApplySystemLimits();
  if (::chdir("/") != 0)
    return {};
  return UniqueFd(::signalfd(-1, &child, SFD_CLOEXEC | SFD_NONBLOCK));
}

std::string OwnProgram() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
}

// The configured installer tool, once the helper, its settings and the tool have passed
// their checks; nullopt (with the reason said) otherwise.
std::optional<std::string> TrustedTool() {
  std::string why;
  const std::string self = OwnProgram();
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
  alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
  if (out >= 0) {
    const int fds[2] = {out, end};
    const size_t count = end >= 0 ? 2 : 1;
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(count * sizeof(int));
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(count * sizeof(int));
    std::memcpy(CMSG_DATA(header), fds, count * sizeof(int));
  }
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
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  const ssize_t n = ::recvmsg(socket, &message, MSG_TRUNC | MSG_CMSG_CLOEXEC);
  if (n < 0)
    return packet;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
      continue;
    const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
      packet.descriptors.emplace_back(fd);
    }
  }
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
  explicit Helper(std::string tool) : tool_(std::move(tool)) {}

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
      if (staged_.size() >= kMaxStagedPackages)
        why = "too many packages in use";
      else
        staged = privileged::StagedPackage::Copy(packet.descriptors[0].get(), request->digest, why);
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
  std::map<pid_t, std::unique_ptr<privileged::StagedPackage>> staged_;
  std::map<pid_t, UniqueFd> ends_;  // where each running tool's end is told
};

}  // namespace

int main(int argc, char**) {
  if (argc != 1) {
    Say("takes no arguments");
    return 2;
  }
  const UniqueFd children = ResetOwnState();
  struct stat input {};
  if (!children.valid() || ::fstat(0, &input) != 0 || !S_ISSOCK(input.st_mode)) {
    Say("standard input is not the assistant's socket");
    return 2;
  }
  const auto tool = TrustedTool();
  if (!tool)
    return 3;  // ends without a greeting: the assistant holds no right

  if (::send(0, privileged::kReady, sizeof(privileged::kReady) - 1, MSG_NOSIGNAL) < 0)
    return 1;
  Helper helper(*tool);
  std::string buffer(privileged::kMaxPacket, '\0');
  for (;;) {
    pollfd waits[2] = {{0, POLLIN, 0}, {children.get(), POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return 1;
    }
    if (waits[1].revents & POLLIN) {
      signalfd_siginfo info;
      while (::read(children.get(), &info, sizeof(info)) > 0) {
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
