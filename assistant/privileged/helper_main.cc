// velmora-privileged-helper: runs the installer tool as root for the assistant.
//
// Started once per run of the assistant through pkexec (the action
// "com.velmora.assistant.install"), with a SOCK_SEQPACKET socket as standard input (see
// helper_protocol.h). It takes no options and trusts nothing of its caller's: the
// installer tool comes from the settings file beside its own bundle ("<bundle>/velmora.conf",
// the bundle being the parent of the folder holding this program), which must belong to
// root and be writable by nobody else; every request is checked (request_check.h) and the
// tool is started without a shell, with a fixed environment. Finished tools are reaped
// by the system (SIGCHLD ignored).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "assistant/privileged/helper_protocol.h"
#include "assistant/privileged/request_check.h"

namespace {

std::string BundleFolder() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0)
    return "";
  std::string path(self, static_cast<size_t>(n));
  for (int i = 0; i < 2; ++i) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
      return "";
    path.erase(slash);
  }
  return path;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// installer_tool from a settings file that only root can have written; "" otherwise.
std::string ConfiguredTool(const std::string& settings) {
  struct stat info {};
  if (::stat(settings.c_str(), &info) != 0 || info.st_uid != 0 ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 || !S_ISREG(info.st_mode)) {
    std::fprintf(stderr, "velmora-privileged-helper: %s is not a root-owned settings file\n",
                 settings.c_str());
    return "";
  }
  std::ifstream in(settings);
  std::string line, tool;
  while (std::getline(in, line)) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#')
      continue;
    const size_t equals = trimmed.find('=');
    if (equals != std::string::npos && Trim(trimmed.substr(0, equals)) == "installer_tool")
      tool = Trim(trimmed.substr(equals + 1));
  }
  return tool;
}

bool SendStatus(int socket, int status, int fd) {
  msghdr message{};
  iovec part{&status, sizeof(status)};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
  }
  return ::sendmsg(socket, &message, MSG_NOSIGNAL) >= 0;
}

// Starts the checked request; the read end of its output in `out`, or an error status.
int Start(const privileged::CheckedRequest& request, int& out) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
    return privileged::kStatusExecuteFailure;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(request.tool.c_str()));
  for (const std::string& arg : request.args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  char path_env[] = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
  char lang_env[] = "LANG=C.UTF-8";
  char* envp[] = {path_env, lang_env, nullptr};
  pid_t pid = 0;
  const int error = posix_spawn(&pid, request.tool.c_str(), &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (error != 0) {
    ::close(pipe_fds[0]);
    return privileged::kStatusExecuteFailure;
  }
  out = pipe_fds[0];
  return 0;
}

}  // namespace

int main(int argc, char**) {
  if (argc != 1) {
    std::fprintf(stderr, "velmora-privileged-helper takes no arguments\n");
    return 2;
  }
  struct stat input {};
  if (::fstat(0, &input) != 0 || !S_ISSOCK(input.st_mode)) {
    std::fprintf(stderr,
                 "velmora-privileged-helper: standard input is not the assistant's socket\n");
    return 2;
  }
  ::signal(SIGCHLD, SIG_IGN);  // finished tools leave no zombies
  ::signal(SIGPIPE, SIG_IGN);

  const std::string bundle = BundleFolder();
  const std::string tool = bundle.empty() ? "" : ConfiguredTool(bundle + "/velmora.conf");
  const std::string resources = bundle + "/Resources";

  if (::send(0, privileged::kReady, sizeof(privileged::kReady) - 1, MSG_NOSIGNAL) < 0)
    return 1;
  std::string buffer(privileged::kMaxPacket, '\0');
  for (;;) {
    const ssize_t n = ::recv(0, buffer.data(), buffer.size(), MSG_TRUNC);
    if (n == 0)
      return 0;  // the assistant has gone
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return 1;
    }
    std::string requested;
    std::vector<std::string> args;
    std::string why;
    std::optional<privileged::CheckedRequest> checked;
    if (static_cast<size_t>(n) > buffer.size() ||
        !privileged::DecodeRun(buffer.substr(0, static_cast<size_t>(n)), requested, args)) {
      why = "malformed request";
    } else {
      checked = privileged::CheckRequest(tool, resources, requested, args, why);
    }
    if (!checked) {
      std::fprintf(stderr, "velmora-privileged-helper: refused: %s\n", why.c_str());
      if (!SendStatus(0, privileged::kStatusDenied, -1))
        return 1;
      continue;
    }
    int out = -1;
    const int status = Start(*checked, out);
    const bool sent = SendStatus(0, status, out);
    if (out >= 0)
      ::close(out);
    if (!sent)
      return 1;
  }
}
