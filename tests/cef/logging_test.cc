/*
 * Checks that a false CHECK ends the process and prints its condition.
 */
#include <gtest/gtest.h>

#include "include/base/cef_logging.h"

namespace {

bool Never() { return false; }

TEST(ContractCheckDeathTest, FailedCheckPrintsConditionAndStops) {
  EXPECT_DEATH(CHECK(Never()), "Check failed: Never\\(\\)\\.");
  // Pointing at itself makes the pointer non-null, so the negated condition is false.
  const void* g_instance = &g_instance;
  EXPECT_DEATH(CHECK(!g_instance), "Check failed: !g_instance\\.");
}

TEST(ContractCheck, PassingCheckEvaluatesOnce) {
  int calls = 0;
  CHECK(++calls == 1) << "not printed";
  EXPECT_EQ(calls, 1);
}

}  // namespace
