/*
 * Thins out repeated log lines by kind. The first event of a kind gives its full line; later ones
 * are counted and summed up at most once per interval. Note returns the line to write, or nothing.
 */
#include "include/base/cef_repeat_log.h"

#include <utility>

namespace cef_logging {

RepeatLog::RepeatLog(std::chrono::milliseconds interval,
                     size_t max_kinds,
                     std::string overflow_kind,
                     std::function<Clock::time_point()> now)
    : interval_(interval),
      max_kinds_(max_kinds),
      overflow_kind_(std::move(overflow_kind)),
      now_(std::move(now)) {}

std::optional<std::string> RepeatLog::Note(const std::string& kind,
                                           const std::function<std::string()>& first_line) {
  const Clock::time_point now = now_();
  auto found = kinds_.find(kind);
  if (found == kinds_.end()) {
    // The overflow kind has a place of its own beyond max_kinds.
    const bool full = kinds_.size() >= max_kinds_ + (kinds_.count(overflow_kind_) ? 1 : 0);
    // A new kind that finds no room is counted under the overflow kind. The second test stops the
    // recursion after one step.
    if (full && kind != overflow_kind_)
      return Note(overflow_kind_, [this] { return overflow_kind_; });
    kinds_.emplace(kind, Kind{now, 0});
    return first_line();
  }
  Kind& seen = found->second;
  ++seen.unwritten;
  // There is no timer; a due summary waits for the next event. With an interval of 10 s and
  // repeats after 3, 8 and 12 s, the last returns "3 more in the last 12 s".
  if (now - seen.last_line < interval_)
    return std::nullopt;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - seen.last_line);
  std::string line = kind + ": " + std::to_string(seen.unwritten) + " more in the last " +
                     std::to_string(seconds.count()) + " s";
  seen.unwritten = 0;
  seen.last_line = now;
  return line;
}

}  // namespace cef_logging
