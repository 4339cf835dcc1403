// The engine's threads: which thread a task runs on, order, delays, and the end.
#include "engine/task_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Runs the calling (UI) thread's context until done holds or two seconds pass.
bool PumpUntil(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

class CountedTask : public CefTask {
 public:
  CountedTask(std::atomic<int>* ran, std::atomic<int>* alive) : ran_(ran), alive_(alive) {
    ++*alive_;
  }
  ~CountedTask() override { --*alive_; }
  void Execute() override { ++*ran_; }

 private:
  std::atomic<int>* ran_;
  std::atomic<int>* alive_;
  IMPLEMENT_REFCOUNTING(CountedTask);
};

class TaskThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override { threads_.StartBrowser(); }
  void TearDown() override { threads_.Stop(); }
  engine::TaskThreads threads_;
};

TEST_F(TaskThreadsTest, TasksRunOnTheirThreadAndOnlyThere) {
  struct Seen {
    std::atomic<bool> done{false};
    bool on[4] = {};
  };
  const CefThreadId ids[] = {TID_UI, TID_IO, TID_FILE, TID_RENDERER};
  for (CefThreadId target : {TID_IO, TID_FILE, TID_FILE_USER_BLOCKING}) {
    Seen seen;
    ASSERT_TRUE(threads_.Post(target, [&] {
      for (int i = 0; i < 4; ++i)
        seen.on[i] = threads_.CurrentlyOn(ids[i]);
      seen.done = true;
    }));
    ASSERT_TRUE(PumpUntil([&] { return seen.done.load(); }));
    bool expect_io = target == TID_IO;
    EXPECT_FALSE(seen.on[0]);
    EXPECT_EQ(seen.on[1], expect_io);
    EXPECT_EQ(seen.on[2], !expect_io);
    EXPECT_FALSE(seen.on[3]);
  }
  EXPECT_TRUE(threads_.CurrentlyOn(TID_UI));
  EXPECT_FALSE(threads_.CurrentlyOn(TID_IO));
  // A browser process has no renderer thread.
  EXPECT_FALSE(threads_.Post(TID_RENDERER, [] {}));
}

TEST_F(TaskThreadsTest, WorkHopsBetweenThreadsAndBackToTheUiThread) {
  std::vector<std::string> trail;
  std::atomic<bool> done{false};
  threads_.Post(TID_IO, [&] {
    trail.push_back("io");
    threads_.Post(TID_FILE, [&] {
      trail.push_back("file");
      threads_.Post(TID_UI, [&] {
        trail.push_back(threads_.CurrentlyOn(TID_UI) ? "ui" : "not ui");
        done = true;
      });
    });
  });
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  EXPECT_EQ(trail, (std::vector<std::string>{"io", "file", "ui"}));
}

TEST_F(TaskThreadsTest, TasksFromOneThreadRunInOrderAndDelayedOnesLater) {
  // Immediate tasks run in the order they were posted; a delayed one never runs before its
  // delay has passed (on a busy machine the 500 may well take longer than the delay, so
  // where it falls among them is not fixed).
  std::vector<int> order;
  std::mutex mutex;
  std::atomic<int> count{0};
  const auto posted = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point delayed_ran;
  auto record = [&](int n) {
    std::lock_guard lock(mutex);
    order.push_back(n);
    if (n < 0)
      delayed_ran = std::chrono::steady_clock::now();
    ++count;
  };
  threads_.Post(
      TID_IO, [&] { record(-1); }, 50);
  for (int i = 0; i < 500; ++i)
    threads_.Post(TID_IO, [&, i] { record(i); });
  ASSERT_TRUE(PumpUntil([&] { return count == 501; }));
  std::lock_guard lock(mutex);
  ASSERT_EQ(order.size(), 501u);
  std::vector<int> immediate;
  for (int n : order) {
    if (n >= 0)
      immediate.push_back(n);
  }
  ASSERT_EQ(immediate.size(), 500u);
  for (int i = 0; i < 500; ++i)
    EXPECT_EQ(immediate[i], i);
  EXPECT_GE(delayed_ran - posted, std::chrono::milliseconds(50));
}

TEST_F(TaskThreadsTest, AfterStopNothingRunsAndQueuedTasksAreReleased) {
  std::atomic<int> ran{0};
  std::atomic<int> alive{0};
  // Queued on the UI thread (whose context outlives the engine) and far in the future on IO.
  ASSERT_TRUE(threads_.Post(TID_UI, new CountedTask(&ran, &alive), 0));
  ASSERT_TRUE(threads_.Post(TID_IO, new CountedTask(&ran, &alive), 60000));
  threads_.Stop();
  EXPECT_FALSE(threads_.Post(TID_UI, new CountedTask(&ran, &alive), 0));
  EXPECT_FALSE(threads_.CurrentlyOn(TID_UI));
  // Iterating the UI context now must not run the stale task, only drop it.
  for (int i = 0; i < 10; ++i)
    g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(alive, 0);
}

TEST_F(TaskThreadsTest, ClosureTasksKeepTheirCapturesUntilTheyRun) {
  struct Probe : CefBaseRefCounted {
    explicit Probe(std::atomic<bool>* gone) : gone_(gone) {}
    ~Probe() override { *gone_ = true; }
    std::atomic<bool>* gone_;
    IMPLEMENT_REFCOUNTING(Probe);
  };
  std::atomic<bool> gone{false};
  std::atomic<bool> saw_alive{false};
  {
    CefRefPtr<Probe> probe = new Probe(&gone);
    threads_.Post(
        TID_FILE, [probe, &saw_alive, &gone] { saw_alive = !gone; }, 20);
  }
  EXPECT_FALSE(gone);
  ASSERT_TRUE(PumpUntil([&] { return gone.load(); }));
  EXPECT_TRUE(saw_alive);
}

}  // namespace
