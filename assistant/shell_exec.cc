#include "assistant/shell_exec.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

extern char** environ;

namespace {

constexpr size_t kLineBuffer = 1024;  // a read takes up to 1023 bytes and its NUL

// Exit statuses of a POSIX shell for a command it could not run.
constexpr int kShellNotExecutable = 126;
constexpr int kShellNotFound = 127;

struct FileClose {
  void operator()(FILE* file) const { std::fclose(file); }
};

class SpawnActions {
 public:
  SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_)
      posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0)
      close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace

int myexec(const std::string& command, std::vector<std::string>& lines) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0)
    return -1;
  Fd read_end(ends[0]);
  Fd write_end(ends[1]);

  SpawnActions actions;
  // dup2 clears close-on-exec on the copy, so the shell's standard output is the pipe and
  // no other descriptor of the pipe reaches it.
  if (!actions.ok() || posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), 1) != 0)
    return -1;
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", actions.get(), nullptr, const_cast<char**>(argv), environ) != 0)
    return -1;
  write_end.reset();  // the output ends when the shell and its children close theirs

  int count = 0;
  if (std::unique_ptr<FILE, FileClose> output{fdopen(read_end.get(), "r")}) {
    read_end.release();
    char buffer[kLineBuffer];
    bool line_open = false;  // the last read stopped inside a line
    while (std::fgets(buffer, sizeof(buffer), output.get())) {
      size_t length = std::strlen(buffer);
      const bool ended = length > 0 && buffer[length - 1] == '\n';
      if (ended)
        --length;
      // The line feed of a line that filled the previous read ends that line; it is not a
      // line of its own.
      const bool only_line_feed = ended && length == 0 && line_open;
      line_open = !ended;
      if (only_line_feed)
        continue;
      lines.emplace_back(buffer, length);
      ++count;
    }
  }

  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // Without an exit status (the program ignores SIGCHLD) the shell counts as started.
  if (waited == pid && WIFEXITED(status) &&
      (WEXITSTATUS(status) == kShellNotExecutable || WEXITSTATUS(status) == kShellNotFound))
    return -1;
  return count;
}
