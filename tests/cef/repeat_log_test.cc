// Log lines about repeated events: the first of each kind in full, then counts at most
// once an interval, and a bounded number of kinds.
#include <gtest/gtest.h>

#include "include/base/cef_repeat_log.h"

namespace {

using cef_logging::RepeatLog;
using std::chrono::milliseconds;
using std::chrono::seconds;

class RepeatLogTest : public ::testing::Test {
 protected:
  // Notes `kind` at the test's clock and answers the line, or "-" for none.
  std::string Note(const std::string& kind) {
    std::optional<std::string> line = log_.Note(kind, [&] { return "first " + kind; });
    return line ? *line : "-";
  }

  RepeatLog::Clock::time_point now_{};
  RepeatLog log_{seconds(10), 2, "further kinds", [this] { return now_; }};
};

TEST_F(RepeatLogTest, FirstInFullThenACountOnceAnInterval) {
  struct Step {
    milliseconds at;
    const char* kind;
    const char* line;
  } steps[] = {
      {milliseconds(0), "a", "first a"},
      {milliseconds(1), "a", "-"},
      {milliseconds(9999), "a", "-"},
      {milliseconds(9999), "b", "first b"},  // kinds are counted apart
      {milliseconds(10000), "a", "a: 3 more in the last 10 s"},
      {milliseconds(10001), "a", "-"},
      {milliseconds(25000), "a", "a: 2 more in the last 15 s"},
      {milliseconds(25000), "b", "b: 1 more in the last 15 s"},
  };
  for (const Step& step : steps) {
    now_ = RepeatLog::Clock::time_point(step.at);
    EXPECT_EQ(Note(step.kind), step.line) << step.kind << " at " << step.at.count();
  }
}

TEST_F(RepeatLogTest, KindsBeyondTheBoundAreCountedTogether) {
  EXPECT_EQ(Note("a"), "first a");
  EXPECT_EQ(Note("b"), "first b");
  EXPECT_EQ(Note("c"), "further kinds");
  for (int i = 0; i < 1000; ++i)
    EXPECT_EQ(Note("kind " + std::to_string(i)), "-");
  EXPECT_EQ(log_.kinds(), 3u);
  now_ += seconds(10);
  EXPECT_EQ(Note("d"), "further kinds: 1001 more in the last 10 s");
  EXPECT_EQ(Note("a"), "a: 1 more in the last 10 s");
}

}  // namespace
