/*
 * Runs posted tasks on three worker threads, each draining its own queue in order. PostTask raises
 * a shared count and the worker lowers it after the task has run, which is how Flush knows that
 * nothing is pending. A separate gate can stall the FILE worker. The constructor installs the
 * object as the engine; the destructor drains and joins the workers before uninstalling it.
 */
#include "tests/resources/test_engine.h"

#include <chrono>

namespace velmora_test {

struct TestEngine::Worker {
  CefThreadId id;
  std::mutex lock;
  std::condition_variable wake;
  std::deque<CefRefPtr<CefTask>> queue;
  bool quit = false;
  std::thread thread;
};

namespace {
thread_local int t_thread_id = -1;
}  // namespace

TestEngine::TestEngine() {
  for (auto [slot, id] : {std::pair{&ui_, TID_UI}, {&io_, TID_IO}, {&file_, TID_FILE}}) {
    *slot = std::make_unique<Worker>();
    Worker* w = slot->get();
    w->id = id;
    w->thread = std::thread([this, w] {
      t_thread_id = w->id;
      for (;;) {
        CefRefPtr<CefTask> task;
        {
          std::unique_lock<std::mutex> hold(w->lock);
          w->wake.wait(hold, [w] { return w->quit || !w->queue.empty(); });
          // Quit alone does not end the loop: tasks still queued run first.
          if (w->queue.empty())
            return;
          task = std::move(w->queue.front());
          w->queue.pop_front();
        }
        // The task is already off the queue here but still counted, so Flush waits while the gate
        // is closed.
        if (w->id == TID_FILE) {
          std::unique_lock<std::mutex> hold(hold_lock_);
          hold_changed_.wait(hold, [this] { return !file_held_; });
        }
        task->Execute();
        // Drops this reference before the count falls, so a destructor it triggers finishes before
        // Flush can return.
        task = nullptr;
        std::lock_guard<std::mutex> hold(idle_lock_);
        if (--outstanding_ == 0)
          idle_.notify_all();
      }
    });
  }
  cef_internal::SetEngine(this);
}

TestEngine::~TestEngine() {
  // The gate must open first, or Flush would wait forever on a held FILE task.
  ReleaseFileThread();
  Flush();
  for (Worker* w : {ui_.get(), io_.get(), file_.get()}) {
    {
      std::lock_guard<std::mutex> hold(w->lock);
      w->quit = true;
    }
    w->wake.notify_all();
    w->thread.join();
  }
  cef_internal::SetEngine(nullptr);
}

TestEngine::Worker* TestEngine::WorkerFor(CefThreadId thread_id) {
  switch (thread_id) {
    case TID_UI:
      return ui_.get();
    case TID_IO:
      return io_.get();
    case TID_FILE_BACKGROUND:
    case TID_FILE_USER_VISIBLE:
    case TID_FILE_USER_BLOCKING:
      return file_.get();
    default:
      return nullptr;
  }
}

bool TestEngine::CurrentlyOn(CefThreadId thread_id) {
  Worker* w = WorkerFor(thread_id);
  return w && t_thread_id == w->id;
}

bool TestEngine::PostTask(CefThreadId thread_id, CefRefPtr<CefTask> task, int64_t delay_ms) {
  Worker* w = WorkerFor(thread_id);
  if (!w || !task)
    return false;
  if (delay_ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  {
    // Counted before queueing: a fast worker could otherwise take the count from 0 to -1 and miss
    // the zero that wakes Flush.
    std::lock_guard<std::mutex> hold(idle_lock_);
    ++outstanding_;
  }
  {
    std::lock_guard<std::mutex> hold(w->lock);
    w->queue.push_back(std::move(task));
  }
  w->wake.notify_one();
  return true;
}

bool TestEngine::AddRoutedUrlPrefix(const CefString& url_prefix) {
  std::lock_guard<std::mutex> hold(routed_lock_);
  routed_.push_back(url_prefix.ToString());
  return true;
}

std::vector<std::string> TestEngine::RoutedPrefixes() {
  std::lock_guard<std::mutex> hold(routed_lock_);
  return routed_;
}

// Must not be called from the target thread, which would wait for itself. The task notifies while
// holding m, so this frame, which owns cv, cannot go away mid-call.
void TestEngine::RunAndWait(CefThreadId thread, std::function<void()> fn) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  PostTask(thread, CefCreateClosureTask([&] {
             fn();
             std::lock_guard<std::mutex> hold(m);
             done = true;
             cv.notify_all();
           }),
           0);
  std::unique_lock<std::mutex> hold(m);
  cv.wait(hold, [&] { return done; });
}

void TestEngine::Flush() {
  std::unique_lock<std::mutex> hold(idle_lock_);
  idle_.wait(hold, [this] { return outstanding_ == 0; });
}

void TestEngine::HoldFileThread() {
  std::lock_guard<std::mutex> hold(hold_lock_);
  file_held_ = true;
}

void TestEngine::ReleaseFileThread() {
  {
    std::lock_guard<std::mutex> hold(hold_lock_);
    file_held_ = false;
  }
  hold_changed_.notify_all();
}

}  // namespace velmora_test
