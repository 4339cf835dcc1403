/*
 * Starts programs with their standard output on a pipe and times them by the lines that they and
 * the demo bank print. DemoBank has to be up first, since its address goes into the page the
 * measured programs open and its output tells when the login page has loaded. StartAndWait then
 * waits for the bank's line and the program's own line under one deadline. DemoBank and Started
 * own their process and pipe end, and release both when destroyed.
 */
#include "bench/support/two_window_start.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace bench {

// Lines already buffered are returned even after the deadline. An empty result means that time ran
// out, the pipe ended or the read failed.
std::optional<std::string> LineReader::Next(Clock::time_point deadline) {
  for (;;) {
    if (const size_t nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The cast drops fractions, so less than one millisecond left counts as expired.
    if (left.count() <= 0)
      return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
      continue;
    char chunk[4096];
    const ssize_t n = read(fd_, chunk, sizeof(chunk));
    if (n <= 0)
      return std::nullopt;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

pid_t Spawn(const std::vector<std::string>& argv,
            const std::vector<std::string>& extra_env,
            int stdout_fd) {
  // The pointer arrays borrow the callers' strings, which outlive the posix_spawn call. argv must
  // not be empty, and args[0] must be a path because posix_spawn does not search PATH.
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    env.push_back(*e);
  for (const auto& e : extra_env)
    env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_fd != -1)
    posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

void Stop(pid_t pid) {
  if (pid <= 0)
    return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

double Median(std::vector<double> v) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  // An even count averages the middle two: 1, 2, 4, 9 gives 3.
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

DemoBank::DemoBank(const std::string& program) {
  int out[2];
  if (pipe(out) != 0)
    return;
  pid_ = Spawn({program}, {}, out[1]);
  // With this copy of the write end closed, the reader sees the end of the pipe once the processes
  // holding it have exited, instead of waiting for the deadline.
  close(out[1]);
  fd_ = out[0];
  output_.emplace(fd_);
  if (pid_ < 0)
    return;
  // Each line gets a fresh 10 seconds, so the limit is on silence, not on the whole start.
  while (auto line = output_->Next(Clock::now() + std::chrono::seconds(10))) {
    if (line->rfind("demobank: http", 0) == 0) {
      base_ = line->substr(std::strlen("demobank: "));
      break;
    }
  }
}

DemoBank::~DemoBank() {
  Stop(pid_);
  if (fd_ != -1)
    close(fd_);
}

Started::~Started() {
  Stop(pid);
  if (output_fd != -1)
    close(output_fd);
}

// Every early return leaves started.ms at -1, which is how callers see failure. The pid and pipe
// are stored in started before the waiting begins, so its destructor still cleans up.
void StartAndWait(DemoBank& bank,
                  const std::vector<std::string>& argv,
                  const std::vector<std::string>& extra_env,
                  const std::string& label,
                  std::chrono::seconds timeout,
                  Started& started) {
  int out[2];
  if (pipe(out) != 0)
    return;
  const auto start = Clock::now();
  started.pid = Spawn(argv, extra_env, out[1]);
  close(out[1]);
  started.output_fd = out[0];
  if (started.pid < 0)
    return;
  // Both waits share this deadline: of 30 seconds, a login page that takes 12 leaves 18 for the
  // second window.
  const auto deadline = start + timeout;

  // Whichever page comes last sets the time: a line already waiting in its pipe was
  // written before the other page's.
  bool bank_page = false;
  while (auto line = bank.output().Next(deadline)) {
    if (line->find("event login-page-loaded") != std::string::npos) {
      bank_page = true;
      break;
    }
  }
  if (!bank_page)
    return;
  LineReader program(started.output_fd);
  const std::string loaded = label + ": page loaded ";
  const std::string none = label + ": no page";
  while (auto line = program.Next(deadline)) {
    // The loaded line is matched by prefix because the address follows it; the other must match
    // whole.
    if (line->rfind(loaded, 0) == 0 || *line == none) {
      started.second_page = *line == none ? std::string() : line->substr(loaded.size());
      started.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      return;
    }
  }
}

VelmoraOrBare::VelmoraOrBare(DemoBank& bank, std::string velmora, std::string bare)
    : bank_(bank),
      velmora_(std::move(velmora)),
      bare_(std::move(bare)),
      url_(bank.base() + "#/login") {}

// Velmora has to be started successfully before the bare program, or second_page_ is still empty
// and the bare program's second window gets no page.
void VelmoraOrBare::Start(bool is_velmora, Started& started) {
  if (is_velmora) {
    // The pid gives each bench process its own application ID; the "p" is needed because no part
    // of such an ID may begin with a digit.
    StartAndWait(bank_, {velmora_},
                 {"VELMORA_START_URL=" + url_,
                  "VELMORA_APPLICATION_ID=org.velmora.bench.p" + std::to_string(getpid())},
                 "assistant window", std::chrono::seconds(30), started);
    // Only the first successful start sets the page, so later bare runs all open the same one.
    if (started.ms >= 0 && !second_known_) {
      second_page_ = started.second_page;
      second_known_ = true;
      std::printf("assistant window page: %s\n",
                  second_page_.empty() ? "(none)" : second_page_.c_str());
    }
    return;
  }
  std::vector<std::string> args{bare_, url_};
  if (!second_page_.empty())
    args.push_back(second_page_);
  StartAndWait(bank_, args, {}, "second window", std::chrono::seconds(30), started);
}

}  // namespace bench
