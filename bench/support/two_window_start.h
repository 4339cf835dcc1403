// Starting a program against the demo bank and waiting until its two windows have their
// pages: the bank's login page (the demo bank prints "event login-page-loaded" when the
// page reports its load) and the second window's page (the program prints "<label>: page
// loaded ADDRESS", or "<label>: no page" when that window has none).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// Lines from a pipe, with a deadline.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  std::optional<std::string> Next(Clock::time_point deadline);

 private:
  int fd_;
  std::string buffer_;
};

// Starts argv[0] with the current environment plus extra_env; stdout_fd, when not -1,
// becomes its standard output. Returns the pid or -1.
pid_t Spawn(const std::vector<std::string>& argv,
            const std::vector<std::string>& extra_env,
            int stdout_fd = -1);
// Ends the process and reaps it.
void Stop(pid_t pid);

double Median(std::vector<double> values);

// The demo bank on loopback, for as long as the object lives.
class DemoBank {
 public:
  explicit DemoBank(const std::string& program);
  ~DemoBank();
  DemoBank(const DemoBank&) = delete;
  DemoBank& operator=(const DemoBank&) = delete;

  // The bank's address ("http://127.0.0.1:PORT/"); empty when it did not start.
  const std::string& base() const { return base_; }
  LineReader& output() { return *output_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::optional<LineReader> output_;
  std::string base_;
};

// A program started and waited for. The process keeps running until Stop.
struct Started {
  pid_t pid = -1;
  int output_fd = -1;
  // From the start until both pages had loaded; negative when they did not within the time.
  double ms = -1;
  // The second window's page, empty when it has none.
  std::string second_page;

  Started() = default;
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;
  ~Started();
};

void StartAndWait(DemoBank& bank,
                  const std::vector<std::string>& argv,
                  const std::vector<std::string>& extra_env,
                  const std::string& label,
                  std::chrono::seconds timeout,
                  Started& started);

// Velmora and the bare two-window program, started in turn against one demo bank on its
// login page. Velmora's first start tells which page its assistant window shows; the bare
// program then opens that same page in its second window.
class VelmoraOrBare {
 public:
  VelmoraOrBare(DemoBank& bank, std::string velmora, std::string bare);

  void Start(bool is_velmora, Started& started);

 private:
  DemoBank& bank_;
  const std::string velmora_;
  const std::string bare_;
  const std::string url_;
  std::string second_page_;
  bool second_known_ = false;
};

}  // namespace bench
