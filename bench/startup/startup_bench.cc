// Start-up time: from process start to the first finished load of the demo bank's login
// page, for Velmora and for a bare WebKitGTK window on the same page, alternated.
//
// The login page reports its "load" event to the demo bank, which prints
// "demobank: event login-page-loaded" as soon as the report arrives; the benchmark reads
// that line from the demo bank's output. Neither program is changed for the measurement,
// and both pay the same report request.
//
// usage: startup_bench --demobank PATH --velmora PATH --bare PATH [--runs N]
// Last line: "ratio startup: X", X = Velmora's median / the bare program's median.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Starts argv[0] with the current environment plus extra_env; stdout_fd, when not -1,
// becomes the child's standard output. Returns the pid or -1.
pid_t Spawn(const std::vector<std::string>& argv,
            const std::vector<std::string>& extra_env,
            int stdout_fd = -1) {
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

// Reads lines from a pipe with a deadline.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  std::optional<std::string> Next(Clock::time_point deadline) {
    for (;;) {
      if (const size_t nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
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

 private:
  int fd_;
  std::string buffer_;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string demobank, velmora, bare;
  int runs = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--demobank")
      demobank = argv[i + 1];
    else if (opt == "--velmora")
      velmora = argv[i + 1];
    else if (opt == "--bare")
      bare = argv[i + 1];
    else if (opt == "--runs")
      runs = std::max(1, std::atoi(argv[i + 1]));
  }
  if (demobank.empty() || velmora.empty() || bare.empty()) {
    std::fprintf(stderr,
                 "usage: startup_bench --demobank PATH --velmora PATH --bare PATH [--runs N]\n");
    return 2;
  }

  int out[2];
  if (pipe(out) != 0)
    return 1;
  const pid_t bank = Spawn({demobank}, {}, out[1]);
  close(out[1]);
  if (bank < 0) {
    std::fprintf(stderr, "startup: cannot start %s\n", demobank.c_str());
    return 1;
  }
  LineReader bank_out(out[0]);
  std::string base;
  while (auto line = bank_out.Next(Clock::now() + std::chrono::seconds(10))) {
    if (line->rfind("demobank: http", 0) == 0) {
      base = line->substr(std::strlen("demobank: "));
      break;
    }
  }
  if (base.empty()) {
    std::fprintf(stderr, "startup: the demo bank did not start\n");
    Stop(bank);
    return 1;
  }
  const std::string url = base + "#/login";

  // One run: start the program and wait for the page's load report.
  auto measure = [&](bool is_velmora) -> double {
    std::vector<std::string> args =
        is_velmora ? std::vector<std::string>{velmora} : std::vector<std::string>{bare, url};
    const std::vector<std::string> env = {
        "VELMORA_START_URL=" + url,
        "VELMORA_APPLICATION_ID=org.velmora.bench.p" + std::to_string(getpid())};
    const auto start = Clock::now();
    const pid_t pid = Spawn(args, is_velmora ? env : std::vector<std::string>{});
    if (pid < 0)
      return -1;
    double ms = -1;
    const auto deadline = start + std::chrono::seconds(30);
    while (auto line = bank_out.Next(deadline)) {
      if (line->find("event login-page-loaded") != std::string::npos) {
        ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        break;
      }
    }
    Stop(pid);
    return ms;
  };

  std::vector<double> times_velmora, times_bare;
  bool failed = false;
  // The first pair warms the disk cache and the font cache; it is not counted.
  for (int i = -1; i < runs && !failed; ++i) {
    const bool velmora_first = i % 2 == 0;
    for (int k = 0; k < 2; ++k) {
      const bool is_velmora = (k == 0) == velmora_first;
      const double ms = measure(is_velmora);
      if (ms < 0) {
        std::fprintf(stderr, "startup: %s never finished loading %s\n",
                     is_velmora ? "Velmora" : "the bare program", url.c_str());
        failed = true;
        break;
      }
      if (i >= 0) {
        (is_velmora ? times_velmora : times_bare).push_back(ms);
        std::printf("run %2d %-8s %7.1f ms\n", i + 1, is_velmora ? "velmora" : "bare", ms);
        std::fflush(stdout);
      }
    }
  }
  Stop(bank);
  if (failed)
    return 1;

  const double mv = Median(times_velmora);
  const double mb = Median(times_bare);
  std::printf("median velmora %.1f ms, bare %.1f ms (%d runs each)\n", mv, mb, runs);
  std::printf("ratio startup: %.3f\n", mv / mb);
  return 0;
}
