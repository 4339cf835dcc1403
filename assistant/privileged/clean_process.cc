#include "assistant/privileged/clean_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>

namespace privileged {

namespace {

struct Limit {
  int resource;
  rlimit value;
};

// The limits process 1 runs with, which every service of the system starts from; the
// kernel's own start values where process 1 cannot be asked.
std::vector<Limit> SystemLimits() {
  std::vector<Limit> limits;
  for (int resource = 0; resource < RLIM_NLIMITS; ++resource) {
    rlimit value{};
    if (::prlimit(1, static_cast<__rlimit_resource>(resource), nullptr, &value) != 0) {
      value = {RLIM_INFINITY, RLIM_INFINITY};
      if (resource == RLIMIT_STACK)
        value.rlim_cur = 8 << 20;
      else if (resource == RLIMIT_CORE)
        value.rlim_cur = 0;
      else if (resource == RLIMIT_NOFILE)
        value = {1024, 4096};
      else if (resource == RLIMIT_NICE || resource == RLIMIT_RTPRIO)
        value = {0, 0};
      else if (resource == RLIMIT_MEMLOCK)
        value = {8 << 20, 8 << 20};
      else if (resource == RLIMIT_MSGQUEUE)
        value = {819200, 819200};
      else if (resource == RLIMIT_NPROC || resource == RLIMIT_SIGPENDING)
        continue;  // depend on the machine's memory; left as they are
    }
    limits.push_back({resource, value});
  }
  return limits;
}

// Sets a limit; where a hard limit cannot be raised (no CAP_SYS_RESOURCE), as near as the
// process may come. Async-signal-safe.
void SetLimit(const Limit& limit) {
  const auto resource = static_cast<__rlimit_resource>(limit.resource);
  if (::setrlimit(resource, &limit.value) == 0)
    return;
  rlimit now{};
  if (::getrlimit(resource, &now) != 0)
    return;
  rlimit nearest{};
  nearest.rlim_max = limit.value.rlim_max < now.rlim_max ? limit.value.rlim_max : now.rlim_max;
  nearest.rlim_cur =
      limit.value.rlim_cur < nearest.rlim_max ? limit.value.rlim_cur : nearest.rlim_max;
  ::setrlimit(resource, &nearest);
}

// Gives a signal its default disposition through the kernel directly: the C library
// refuses its own signals (SIGCANCEL, SIGSETXID), which posix_spawn leaves ignored in a
// program started from a threaded one, and ignored signals stay ignored across exec.
void DefaultDisposition(int signal) {
  struct KernelAction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long long mask;
  } action{SIG_DFL, 0, nullptr, 0};
  ::syscall(SYS_rt_sigaction, signal, &action, nullptr, sizeof(action.mask));
}

int DupAbove2(int fd) {
  if (fd > 2)
    return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

std::vector<char*> Vector(std::vector<std::string>& texts) {
  std::vector<char*> vector;
  for (std::string& text : texts)
    vector.push_back(text.data());
  vector.push_back(nullptr);
  return vector;
}

// A session of its own without a controlling terminal, and the ordinary priority and
// out-of-memory preference whatever the starting process had: 0, or the errno of what
// failed. Async-signal-safe.
int OwnSessionAndPriority() {
  if (::setsid() < 0 || ::setpriority(PRIO_PROCESS, 0, 0) != 0)
    return errno;
  const int oom = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
  if (oom < 0)
    return errno;
  const int error = ::write(oom, "0", 1) == 1 ? 0 : errno;
  ::close(oom);
  return error;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void BecomeTool(const char* program,
                             char* const* argv,
                             char* const* envp,
                             const std::vector<Limit>& limits,
                             int null_input,
                             int output,
                             int report) {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP)
      DefaultDisposition(signal);
  }
  sigset_t none;
  sigemptyset(&none);
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, NSIG / 8);
  ::umask(022);
  for (const Limit& limit : limits)
    SetLimit(limit);
  int error = OwnSessionAndPriority();
  if (error == 0 && (::chdir("/") != 0 || ::dup2(null_input, 0) < 0 || ::dup2(output, 1) < 0 ||
                     ::dup2(output, 2) < 0)) {
    error = errno;
  } else if (error == 0) {
    // Everything else goes; the report pipe closes itself at exec.
    if (report > 3)
      ::syscall(SYS_close_range, 3u, static_cast<unsigned>(report - 1), 0u);
    ::syscall(SYS_close_range, static_cast<unsigned>(report + 1), ~0u, 0u);
    ::execve(program, argv, envp);
    error = errno;
  }
  while (::write(report, &error, sizeof(error)) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

}  // namespace

void ApplySystemLimits() {
  for (const Limit& limit : SystemLimits())
    SetLimit(limit);
}

int StartTool(const std::string& program,
              const std::vector<std::string>& args,
              pid_t& pid,
              UniqueFd& out) {
  // Everything the child needs is made before it exists.
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<std::string> env_texts{
      "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C.UTF-8"};
  const std::vector<char*> argv = Vector(argv_texts);
  const std::vector<char*> envp = Vector(env_texts);
  const std::vector<Limit> limits = SystemLimits();

  int pipe_fds[2], report_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
    return errno;
  UniqueFd read_end(DupAbove2(pipe_fds[0])), write_end(DupAbove2(pipe_fds[1]));
  if (::pipe2(report_fds, O_CLOEXEC) != 0)
    return errno;
  UniqueFd report_read(DupAbove2(report_fds[0])), report_write(DupAbove2(report_fds[1]));
  UniqueFd null_input(DupAbove2(::open("/dev/null", O_RDONLY | O_CLOEXEC)));
  if (!read_end.valid() || !write_end.valid() || !report_read.valid() || !report_write.valid() ||
      !null_input.valid())
    return EMFILE;

  const pid_t child = ::fork();
  if (child < 0)
    return errno;
  if (child == 0)
    BecomeTool(program.c_str(), argv.data(), envp.data(), limits, null_input.get(), write_end.get(),
               report_write.get());
  report_write.reset();
  write_end.reset();
  int error = 0;
  ssize_t n;
  do {
    n = ::read(report_read.get(), &error, sizeof(error));
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof(error))) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return error;
  }
  pid = child;
  out = std::move(read_end);
  return 0;
}

}  // namespace privileged
