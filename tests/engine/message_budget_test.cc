// What a page's messages not yet handled by the browser process may hold.
#include <gtest/gtest.h>

#include "engine/message_budget.h"

namespace {

TEST(MessageBudgetTest, RefusesBeyondTheLimitUntilMessagesAreHandled) {
  engine::MessageBudget budget(100);
  struct Step {
    enum { kReserve, kRelease } op;
    size_t bytes;
    bool taken;
    size_t pending;
  } steps[] = {
      {Step::kReserve, 60, true, 60},
      {Step::kReserve, 40, true, 100},
      {Step::kReserve, 1, false, 100},
      {Step::kRelease, 60, true, 40},
      {Step::kReserve, 61, false, 40},
      {Step::kReserve, 60, true, 100},
      {Step::kRelease, 100, true, 0},
      // Nothing pending: a message larger than the limit still goes, alone.
      {Step::kReserve, 500, true, 500},
      {Step::kReserve, 1, false, 500},
      {Step::kRelease, 500, true, 0},
      // A size near the top of the range does not wrap around.
      {Step::kReserve, 1, true, 1},
      {Step::kReserve, SIZE_MAX, false, 1},
      // Releasing more than is pending leaves nothing pending.
      {Step::kRelease, 5, true, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.bytes);
    if (step.op == Step::kReserve)
      EXPECT_EQ(budget.Reserve(step.bytes), step.taken);
    else
      budget.Release(step.bytes);
    EXPECT_EQ(budget.pending(), step.pending);
  }
}

TEST(MessageBudgetTest, TheLimitComesFromTheWebProcessCommandLine) {
  EXPECT_EQ(engine::MaxPendingMessageBytes(nullptr), engine::kDefaultMaxPendingMessageBytes);
  struct Case {
    const char* value;
    size_t limit;
  } cases[] = {
      {"1048576", 1048576},
      {"", engine::kDefaultMaxPendingMessageBytes},
      {"0", engine::kDefaultMaxPendingMessageBytes},
      {"-1", engine::kDefaultMaxPendingMessageBytes},
      {"12MB", engine::kDefaultMaxPendingMessageBytes},
      {"99999999999999999999999", engine::kDefaultMaxPendingMessageBytes},
  };
  for (const Case& c : cases) {
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->AppendSwitchWithValue(engine::kMaxPendingMessageBytesSwitch, c.value);
    EXPECT_EQ(engine::MaxPendingMessageBytes(command_line), c.limit) << c.value;
  }
}

}  // namespace
