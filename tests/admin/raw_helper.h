// Talking to the privileged helper packet by packet, as a hostile client would, and the
// table of packets that it must refuse while going on. Shared by the helper's tests run as
// root and the probe that runs as an unprivileged user through pkexec.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "assistant/privileged/descriptor_passing.h"
#include "assistant/privileged/helper_protocol.h"
#include "assistant/privileged/unique_fd.h"

extern char** environ;

namespace admin_test {

using privileged::UniqueFd;

// How a caller may set up the helper's process besides its socket.
struct Caller {
  int error = -1;             // its standard error (and output); the caller's own when < 0
  bool group_leader = false;  // started in a process group of its own, as a shell's job
};

class RawHelper {
 public:
  // Starts command (the helper, or pkexec and the helper) with the socket as its standard
  // input; true once it has greeted.
  bool Start(const std::vector<std::string>& command, const Caller& caller = {}) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
      return false;
    socket_.reset(pair[0]);
    UniqueFd theirs(pair[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), 0);
    if (caller.error >= 0) {
      posix_spawn_file_actions_adddup2(&actions, caller.error, 1);
      posix_spawn_file_actions_adddup2(&actions, caller.error, 2);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (caller.group_leader) {
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&attributes, 0);
    }
    std::vector<char*> argv;
    for (const std::string& word : command)
      argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const int error = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    theirs.reset();  // a helper that ends without greeting ends the socket
    if (error != 0)
      return false;
    return Greeted();
  }

  // Takes on a helper started otherwise, with `socket` the other end of its standard
  // input; true once it has greeted.
  bool Adopt(UniqueFd socket, pid_t pid) {
    socket_ = std::move(socket);
    pid_ = pid;
    return Greeted();
  }

  // Sends one packet with the descriptors; the status of the answer (or 1 when none came),
  // with the descriptors it carried in out (the tool's output) and end (where the tool's
  // end is told).
  int Request(const std::string& packet,
              const std::vector<int>& fds,
              UniqueFd* out = nullptr,
              UniqueFd* end = nullptr) {
    msghdr message{};
    iovec part{const_cast<char*>(packet.data()), packet.size()};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    std::vector<cmsghdr> control(privileged::DescriptorSpace(fds.size()) / sizeof(cmsghdr) + 1);
    privileged::AttachDescriptors(message, fds, reinterpret_cast<char*>(control.data()));
    if (::sendmsg(socket_.get(), &message, MSG_NOSIGNAL) < 0)
      return 1;
    int status = 1;
    iovec answer_part{&status, sizeof(status)};
    msghdr answer{};
    answer.msg_iov = &answer_part;
    answer.msg_iovlen = 1;
    alignas(cmsghdr) char answer_control[privileged::DescriptorSpace(2)] = {};
    answer.msg_control = answer_control;
    answer.msg_controllen = sizeof(answer_control);
    if (::recvmsg(socket_.get(), &answer, MSG_CMSG_CLOEXEC) != sizeof(status))
      return 1;
    std::vector<UniqueFd> received = privileged::TakeDescriptors(answer);
    for (size_t i = 0; i < received.size() && i < 2; ++i) {
      if (UniqueFd* keep = i == 0 ? out : end)
        *keep = std::move(received[i]);
    }
    return status;
  }

  // Closes the socket and answers the helper's exit status (-1 when it was killed).
  int Finish() {
    socket_.reset();
    int status = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_)
      return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~RawHelper() { Finish(); }

  // The process started (pkexec's, which becomes the helper's).
  pid_t pid() const { return pid_; }

 private:
  bool Greeted() {
    char greeting[16] = {};
    const ssize_t n = ::recv(socket_.get(), greeting, sizeof(greeting), 0);
    return n == 5 && std::memcmp(greeting, privileged::kReady, 5) == 0;
  }

  UniqueFd socket_;
  pid_t pid_ = -1;
};

// Reads a descriptor to its end.
inline std::string ReadToEnd(int fd) {
  std::string text;
  char block[4096];
  ssize_t n;
  while ((n = ::read(fd, block, sizeof(block))) > 0)
    text.append(block, static_cast<size_t>(n));
  return text;
}

struct PacketCase {
  std::string name;
  std::string packet;
  std::vector<int> fds;  // borrowed
};

// Packets the helper must answer with kStatusDenied and then go on. tool: the configured
// installer; package: a descriptor open on a package whose MD5 is md5; writable: a
// descriptor open for writing only on another file.
inline std::vector<PacketCase> RefusedPackets(const std::string& tool,
                                              int package,
                                              const std::string& md5,
                                              const std::vector<int>& others) {
  using privileged::EncodeRun;
  using privileged::kPackageArgument;
  const std::string slot = kPackageArgument;
  const auto run = [&](std::vector<std::string> args, std::string digest = "",
                       std::string program = "") {
    return EncodeRun({program.empty() ? tool : program, std::move(digest), std::move(args)});
  };
  std::vector<PacketCase> cases = {
      {"empty packet", "", {}},
      {"empty packet with a descriptor", "", {package}},
      {"oversized packet", run({"--install", std::string(privileged::kMaxPacket, 'a')}), {}},
      {"unknown word", "HELLO", {}},
      {"the helper's own greeting", privileged::kReady, {}},
      {"a status-shaped packet", std::string(4, '\0'), {}},
      {"words without their last NUL", std::string("RUN\0", 4) + tool, {}},
      {"another tool", run({}, "", "/bin/sh"), {}},
      {"the tool by a path with ..",
       run({}, "", tool.substr(0, tool.rfind('/')) + "/../" + tool.substr(tool.rfind('/') + 1)),
       {}},
      {"the tool by a relative name", run({}, "", tool.substr(tool.rfind('/') + 1)), {}},
      {"option-like argument", run({"--install", "--admindir=/tmp"}), {}},
      {"short option", run({"-i"}), {}},
      {"a path as argument", run({"--install", "/etc/shadow"}), {}},
      {"relative argument", run({"--install", "a.deb"}), {}},
      {"parent steps", run({"--install", "../../etc/shadow"}), {}},
      {"newline in an argument", run({"-pkg\n--force-all"}), {}},
      {"NUL inside an argument",
       "RUN" + std::string(1, '\0') + tool + std::string(2, '\0') + "--install" +
           std::string(1, '\0') + "--force-all" + std::string(1, '\0'),
       {}},
      {"twenty arguments", run(std::vector<std::string>(20, "--install")), {}},
      {"package slot without a descriptor", run({"--install", slot}, md5), {}},
      {"descriptor without the package slot", run({"--install"}), {package}},
      {"two descriptors", run({"--install", slot}, md5), {package, package}},
      {"the package slot twice", run({"--install", slot, slot}, md5), {package}},
      {"digest that is not MD5", run({"--install", slot}, "x' ; id"), {package}},
      {"digest in capitals", run({"--install", slot}, std::string(32, 'A')), {package}},
      {"digest of other bytes", run({"--install", slot}, std::string(32, '0')), {package}},
  };
  for (int other : others)
    cases.push_back({"a descriptor that is no readable file (" + std::to_string(other) + ")",
                     run({"--install", slot}, md5),
                     {other}});
  return cases;
}

// Descriptors that are no package: a folder, a pipe, /dev/zero, a file open for writing,
// a (sparse) file over the largest package.
struct OtherDescriptors {
  OtherDescriptors(const std::string& folder, const std::string& write_only_file) {
    const std::string huge_file = write_only_file + ".huge";
    UniqueFd huge_writer(::open(huge_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (huge_writer.valid() && ::ftruncate(huge_writer.get(), off_t{1} << 31) == 0)
      huge.reset(::open(huge_file.c_str(), O_RDONLY | O_CLOEXEC));
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) == 0) {
      pipe_read.reset(pipe_fds[0]);
      pipe_write.reset(pipe_fds[1]);
      (void)!::write(pipe_write.get(), "x", 1);
    }
    dir.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    zero.reset(::open("/dev/zero", O_RDONLY | O_CLOEXEC));
    write_only.reset(::open(write_only_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  }
  std::vector<int> all() const {
    return {dir.get(), pipe_read.get(), zero.get(), write_only.get(), huge.get()};
  }
  UniqueFd dir, pipe_read, pipe_write, zero, write_only, huge;
};

}  // namespace admin_test
