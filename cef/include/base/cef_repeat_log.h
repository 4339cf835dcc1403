// Log lines about something a page may do in a loop (a refused call, a dropped message):
// the first occurrence of each kind is written in full, later ones are only counted, and
// the count is written at most once an interval, when the next occurrence comes. A page
// calling a million times thus writes a handful of lines, not a million.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace cef_logging {

class RepeatLog {
 public:
  using Clock = std::chrono::steady_clock;

  // interval: the least time between two count lines of one kind. max_kinds: how many
  // kinds are told apart; occurrences of further kinds are counted together under
  // overflow_kind.
  RepeatLog(std::chrono::milliseconds interval,
            size_t max_kinds,
            std::string overflow_kind,
            std::function<Clock::time_point()> now = &Clock::now);

  // One occurrence of kind. Answers the line to write now: first_line() for the first
  // occurrence, "<kind>: N more in the last S s" once an interval has passed since the
  // kind's last line, otherwise nothing.
  std::optional<std::string> Note(const std::string& kind,
                                  const std::function<std::string()>& first_line);

  size_t kinds() const { return kinds_.size(); }

 private:
  struct Kind {
    Clock::time_point last_line;
    uint64_t unwritten = 0;
  };

  std::chrono::milliseconds interval_;
  size_t max_kinds_;
  std::string overflow_kind_;
  std::function<Clock::time_point()> now_;
  std::map<std::string, Kind> kinds_;
};

}  // namespace cef_logging
