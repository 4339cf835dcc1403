// Work handed to the main thread: in line on the main thread, waited for from other
// threads, and no deadlock while the main thread itself waits for such a thread.
#include <glib.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "assistant/main_thread_calls.h"
#include "gtest/gtest.h"

namespace {

using namespace std::chrono_literals;

// Runs the default main loop until `done` or five seconds have passed.
bool RunLoopUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done() && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(1ms);
  return done();
}

class MainThreadCallsTest : public ::testing::Test {
 protected:
  void SetUp() override { main_thread::Bind(); }
};

TEST_F(MainThreadCallsTest, OnTheMainThreadWorkRunsInLine) {
  std::vector<int> order;
  main_thread::PerformAndWait([&] { order.push_back(1); });
  order.push_back(2);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(main_thread::IsMainThread());
}

TEST_F(MainThreadCallsTest, AnotherThreadWaitsUntilTheMainLoopRanTheWork) {
  std::atomic<bool> returned{false};
  std::thread::id ran_on;
  std::thread worker([&] {
    EXPECT_FALSE(main_thread::IsMainThread());
    main_thread::PerformAndWait([&] { ran_on = std::this_thread::get_id(); });
    returned = true;
  });
  // Nothing runs, and the worker does not return, while the main loop is not running: its
  // work waits in the main loop's queue.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!g_main_context_pending(nullptr) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(g_main_context_pending(nullptr)) << "the worker's call never reached the main loop";
  EXPECT_FALSE(returned);
  EXPECT_TRUE(RunLoopUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

// The main thread waits for workers that each hand it work (as an install thread sends its
// progress while the main thread waits for the installer): the work runs during the wait.
TEST_F(MainThreadCallsTest, MainThreadWaitingForWorkersStillRunsTheirWork) {
  std::atomic<int> finished{0};
  int ran = 0;  // main thread only
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < 25; ++i)
        main_thread::PerformAndWait([&] { ++ran; });
      ++finished;
    });
  }
  EXPECT_TRUE(main_thread::WaitOnMainThread([&] { return finished == 4; }, 10s));
  for (auto& t : workers)
    t.join();
  EXPECT_EQ(ran, 100);
}

TEST_F(MainThreadCallsTest, AWaitThatNeverEndsTimesOut) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(main_thread::WaitOnMainThread([] { return false; }, 50ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

}  // namespace
