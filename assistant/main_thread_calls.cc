#include "assistant/main_thread_calls.h"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace main_thread {
namespace {

struct Task {
  std::function<void()> work;
  bool done = false;
};

// The queue of work for the main thread, shared by every caller; it lives for the whole
// run, like the main loop it feeds.
struct Queue {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::shared_ptr<Task>> tasks;
  std::optional<std::thread::id> main;
  bool idle_pending = false;
};

Queue& TheQueue() {
  static Queue* queue = new Queue;  // never destroyed: workers may still wait at exit
  return *queue;
}

// Runs every queued task on the calling (main) thread; returns how many ran.
size_t RunQueued(Queue& q) {
  size_t ran = 0;
  for (;;) {
    std::shared_ptr<Task> task;
    {
      std::lock_guard<std::mutex> hold(q.lock);
      if (q.tasks.empty())
        return ran;
      task = std::move(q.tasks.front());
      q.tasks.pop_front();
    }
    task->work();
    ++ran;
    {
      std::lock_guard<std::mutex> hold(q.lock);
      task->done = true;
    }
    q.changed.notify_all();
  }
}

gboolean OnIdle(gpointer) {
  Queue& q = TheQueue();
  {
    std::lock_guard<std::mutex> hold(q.lock);
    q.idle_pending = false;
  }
  RunQueued(q);
  return G_SOURCE_REMOVE;
}

}  // namespace

void Bind() {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> hold(q.lock);
  q.main = std::this_thread::get_id();
}

bool IsMainThread() {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> hold(q.lock);
  return !q.main || *q.main == std::this_thread::get_id();
}

void PerformAndWait(std::function<void()> work) {
  if (IsMainThread()) {
    work();
    return;
  }
  Queue& q = TheQueue();
  auto task = std::make_shared<Task>();
  task->work = std::move(work);
  bool schedule = false;
  {
    std::lock_guard<std::mutex> hold(q.lock);
    q.tasks.push_back(task);
    schedule = !q.idle_pending;
    q.idle_pending = true;
  }
  // Wakes a main thread blocked in WaitOnMainThread, and the main loop otherwise.
  q.changed.notify_all();
  // Always a source of the main context: g_main_context_invoke would run the work on this
  // thread whenever the main loop is not running at that moment.
  if (schedule) {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, OnIdle, nullptr, nullptr);
    g_source_attach(source, nullptr);
    g_source_unref(source);
  }
  std::unique_lock<std::mutex> hold(q.lock);
  q.changed.wait(hold, [&] { return task->done; });
}

bool WaitOnMainThread(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout,
                      std::chrono::milliseconds poll) {
  Queue& q = TheQueue();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    RunQueued(q);
    if (done())
      return true;
    std::unique_lock<std::mutex> hold(q.lock);
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    q.changed.wait_until(hold, std::min(deadline, std::chrono::steady_clock::now() + poll),
                         [&] { return !q.tasks.empty(); });
  }
}

}  // namespace main_thread
