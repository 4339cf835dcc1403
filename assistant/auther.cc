#include "assistant/auther.h"

#include <fcntl.h>
#include <glib.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "assistant/main_thread.h"
#include "assistant/privileged/clean_process.h"
#include "assistant/privileged/descriptor_passing.h"
#include "assistant/privileged/helper_protocol.h"
#include "assistant/privileged/package_staging.h"
#include "assistant/system_log.h"
#include "base/deployment_settings.h"

extern char** environ;

Auther* const auther = new Auther();  // lives as long as the program

namespace {

struct FileClose {
  void operator()(FILE* file) const {
    std::fflush(file);
    std::fclose(file);
  }
};

// The exit status in a wait status; Auther::kToolEndUnknown for a tool a signal ended.
int ExitCode(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : Auther::kToolEndUnknown;
}

// The last line of a tool's output, without its indent and with any control character made
// a space, for the log.
std::string LastLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  text.erase(0, text.find_last_of('\n') + 1);
  text.erase(0, text.find_first_not_of(" \t"));
  if (text.size() > 200)
    text.erase(0, text.size() - 200);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      c = ' ';
  }
  return text;
}

// The arguments with the package's path replaced by `replacement`; whether it was there.
bool ReplacePackage(std::vector<std::string>& args,
                    const HandedPackage* package,
                    const std::string& replacement) {
  if (!package || package->fd < 0)
    return false;
  bool found = false;
  for (std::string& arg : args) {
    if (arg == package->path) {
      arg = replacement;
      found = true;
    }
  }
  return found;
}

std::vector<char*> ArgumentVector(const std::string& program,
                                  const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Receives one status packet, with the descriptors it may carry (the tool's output and the
// pipe its end is told on).
bool ReceiveStatus(int socket, int& status, privileged::UniqueFd& out, privileged::UniqueFd& end) {
  msghdr message{};
  iovec part{&status, sizeof(status)};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[privileged::DescriptorSpace(2)] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  ssize_t n;
  do {
    n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(sizeof(status)))
    return false;
  std::vector<privileged::UniqueFd> fds = privileged::TakeDescriptors(message);
  if (fds.size() > 0)
    out = std::move(fds[0]);
  if (fds.size() > 1)
    end = std::move(fds[1]);
  return true;
}

}  // namespace

// A started tool: its output, and how its end is learnt once the output has ended.
struct Auther::Started {
  privileged::UniqueFd out;
  // Started here: the tool to collect, and the private copy to remove after it.
  pid_t pid = -1;
  std::unique_ptr<privileged::StagedPackage> staged;
  // Started by the helper: the pipe on which it tells the tool's wait status.
  privileged::UniqueFd end;

  // Waits for the tool's end; its exit code, or kToolEndUnknown.
  int Collect() {
    int status = 0;
    if (pid > 0) {
      pid_t done;
      while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
      }
      staged.reset();
      return done == pid ? ExitCode(status) : kToolEndUnknown;
    }
    if (!end.valid())
      return kToolEndUnknown;
    ssize_t n;
    while ((n = ::read(end.get(), &status, sizeof(status))) < 0 && errno == EINTR) {
    }
    return n == static_cast<ssize_t>(sizeof(status)) ? ExitCode(status) : kToolEndUnknown;
  }
};

Auther::~Auther() {
  if (helper_socket_ >= 0)
    ::close(helper_socket_);  // the helper ends when its socket closes
  if (helper_pid_ > 0)
    ::waitpid(helper_pid_, nullptr, 0);
}

std::string Auther::HelperProgramPath() {
  return velmora::ReadSettingOr(velmora::setting::kPrivilegedHelper,
                                "/usr/libexec/velmora/velmora-privileged-helper");
}

void Auther::UseHelperCommand(std::vector<std::string> argv) {
  std::lock_guard<std::mutex> hold(helper_lock_);
  helper_command_ = std::move(argv);
}

bool Auther::Set_jsStr(std::weak_ptr<ScriptSink> view_controller) {
  std::lock_guard<std::mutex> hold(receiver_lock_);
  m_viewController = std::move(view_controller);
  return true;
}

bool Auther::fetchRight() {
  std::lock_guard<std::mutex> hold(helper_lock_);
  if (helper_command_.empty() && ::geteuid() == 0)
    return true;
  if (right_ == Right::kNotAsked)
    right_ = StartHelperLocked() ? Right::kGranted : Right::kRefused;
  return right_ == Right::kGranted;
}

bool Auther::StartHelperLocked() {
  std::vector<std::string> command = helper_command_;
  if (command.empty()) {
    std::unique_ptr<char, decltype(&g_free)> pkexec(g_find_program_in_path("pkexec"), g_free);
    if (!pkexec) {
      AssistantLog("pkexec is not installed; no administrator right");
      return false;
    }
    const std::string helper = HelperProgramPath();
    if (::access(helper.c_str(), X_OK) != 0) {
      // Nothing to ask the user for: an administrator installs it (script/install-system).
      AssistantLog("the privileged helper %s is not installed; no administrator right",
                   helper.c_str());
      return false;
    }
    command = {pkexec.get(), helper};
  }
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
  const std::vector<std::string> rest(command.begin() + 1, command.end());
  auto argv = ArgumentVector(command[0], rest);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, command[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pair[1]);
  if (error != 0) {
    ::close(pair[0]);
    AssistantLog("cannot start the privileged helper: %s", std::strerror(error));
    return false;
  }
  // The helper greets once it runs; pkexec ends without a greeting when the right is
  // refused or the prompt dismissed.
  char greeting[16] = {};
  ssize_t n;
  do {
    n = ::recv(pair[0], greeting, sizeof(greeting), 0);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(std::strlen(privileged::kReady)) ||
      std::memcmp(greeting, privileged::kReady, static_cast<size_t>(n)) != 0) {
    ::close(pair[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    AssistantLog("the administrator right was not granted (status %d)",
                 WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return false;
  }
  helper_socket_ = pair[0];
  helper_pid_ = pid;
  return true;
}

int Auther::StartThroughHelper(const std::string& tool,
                               const std::vector<std::string>& args,
                               const HandedPackage* package,
                               Started& started) {
  std::lock_guard<std::mutex> hold(helper_lock_);
  if (right_ == Right::kNotAsked)
    right_ = StartHelperLocked() ? Right::kGranted : Right::kRefused;
  if (right_ != Right::kGranted)
    return privileged::kStatusCanceled;
  privileged::RunRequest request{tool, "", args};
  const bool handed = ReplacePackage(request.args, package, privileged::kPackageArgument);
  if (handed)
    request.digest = package->md5;
  const std::string packet = privileged::EncodeRun(request);
  msghdr message{};
  iovec part{const_cast<char*>(packet.data()), packet.size()};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[privileged::DescriptorSpace(1)] = {};
  if (handed)
    privileged::AttachDescriptors(message, std::span<const int>(&package->fd, 1), control);
  int status = 0;
  if (::sendmsg(helper_socket_, &message, MSG_NOSIGNAL) < 0 ||
      !ReceiveStatus(helper_socket_, status, started.out, started.end)) {
    // The helper has gone: the right is lost for this run.
    ::close(helper_socket_);
    helper_socket_ = -1;
    right_ = Right::kRefused;
    return privileged::kStatusCanceled;
  }
  if (status == 0 && !started.out.valid())
    return privileged::kStatusExecuteFailure;
  if (status != 0) {
    started.out.reset();
    started.end.reset();
  }
  return status;
}

int Auther::StartDirectly(const std::string& tool,
                          std::vector<std::string> args,
                          const HandedPackage* package,
                          Started& started) {
  std::unique_ptr<privileged::StagedPackage> staged;
  if (package && package->fd >= 0 &&
      std::find(args.begin(), args.end(), package->path) != args.end()) {
    std::string why;
    staged = privileged::StagedPackage::Copy(package->fd, package->md5, why);
    if (!staged) {
      AssistantLog("package refused: %s", why.c_str());
      return privileged::kStatusDenied;
    }
    ReplacePackage(args, package, staged->path());
  }
  if (privileged::StartTool(tool, args, started.pid, started.out) != 0)
    return privileged::kStatusExecuteFailure;
  started.staged = std::move(staged);
  return 0;
}

int Auther::Start(const std::string& tool,
                  const std::vector<std::string>& args,
                  const HandedPackage* package,
                  Started& started) {
  bool direct;
  {
    std::lock_guard<std::mutex> hold(helper_lock_);
    direct = helper_command_.empty() && ::geteuid() == 0;
  }
  return direct ? StartDirectly(tool, args, package, started)
                : StartThroughHelper(tool, args, package, started);
}

void Auther::TakeTurn() {
  if (!OnMainThread()) {
    turn_lock_.lock();
    return;
  }
  // The run before may be waiting for the main thread to deliver its callbacks.
  while (!turn_lock_.try_lock())
    g_main_context_iteration(nullptr, TRUE);
}

void Auther::GiveTurn() {
  turn_lock_.unlock();
  g_main_context_wakeup(nullptr);  // a main thread waiting for its turn looks again
}

bool Auther::executeCommandSynced(const std::string& tool,
                                  const std::vector<std::string>* args,
                                  const std::string& js,
                                  const HandedPackage* package,
                                  int* exit_code) {
  if (exit_code)
    *exit_code = kToolEndUnknown;
  std::vector<std::string> kept;
  if (args) {
    const size_t count = std::min(args->size(), privileged::kMaxArguments);
    kept.assign(args->begin(), args->begin() + static_cast<std::ptrdiff_t>(count));
  }
  TakeTurn();
  struct Turn {
    Auther* runner;
    ~Turn() { runner->GiveTurn(); }
  } turn{this};
  Started started;
  std::string tail;  // the end of the output, for the log of a failed run
  const int status = Start(tool, kept, package, started);
  if (status != 0) {
    AssistantLog("Error %d in AuthorizationExecuteWithPrivileges", status);
    return false;
  }
  std::unique_ptr<FILE, FileClose> pipe(::fdopen(started.out.get(), "r"));
  if (pipe) {
    started.out.release();  // the stream owns it now
    // One large stdio buffer for the whole run takes in as much of the tool's output as is
    // there with each system call; the reads below still hand out one block at a time.
    std::setvbuf(pipe.get(), nullptr, _IOFBF, 64 * 1024);
    AssistantLog("Reading pipe");
    char buffer[1024];
    size_t last;
    while ((last = std::fread(buffer, 1, sizeof(buffer), pipe.get())) > 0) {
      std::weak_ptr<ScriptSink> receiver;
      {
        std::lock_guard<std::mutex> hold(receiver_lock_);
        receiver = m_viewController;
      }
      // The page is locked on the main thread, so it is never released elsewhere.
      RunOnMainThreadAndWait([&] {
        if (auto page = receiver.lock())
          page->Perform(js);
      });
      AssistantLog("安装完成！");
      tail.append(buffer, last);
      if (tail.size() > 2 * sizeof(buffer))
        tail.erase(0, tail.size() - 2 * sizeof(buffer));
    }
  }
  started.out.reset();  // unread when it could not be opened as a stream
  // The output has ended: the tool has ended or is about to.
  const int code = started.Collect();
  if (code != 0) {
    const std::string how =
        code == kToolEndUnknown ? "its end is unknown" : "exit status " + std::to_string(code);
    AssistantLog("%s failed (%s): %s", tool.c_str(), how.c_str(), LastLine(tail).c_str());
  }
  if (exit_code)
    *exit_code = code;
  return true;
}
