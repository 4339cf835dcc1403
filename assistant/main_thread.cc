#include "assistant/main_thread.h"

#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct Job {
  const std::function<void()>* work = nullptr;
  std::mutex lock;
  std::condition_variable cv;
  bool done = false;
  std::atomic<bool> ran{false};
};

gboolean RunJob(gpointer data) {
  auto* job = static_cast<Job*>(data);
  (*job->work)();
  std::lock_guard<std::mutex> hold(job->lock);
  job->done = true;
  job->ran.store(true, std::memory_order_release);
  job->cv.notify_one();  // under the lock: the waiter owns job and returns once it sees done
  return G_SOURCE_REMOVE;
}

}  // namespace

bool OnMainThread() {
  return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

void RunOnMainThreadAndWait(const std::function<void()>& work) {
  if (OnMainThread()) {
    work();
    return;
  }
  Job job;
  job.work = &work;
  GSource* source = g_idle_source_new();
  // Ahead of the toolkit's own work: the calling thread is waiting.
  g_source_set_priority(source, G_PRIORITY_HIGH);
  g_source_set_callback(source, RunJob, &job, nullptr);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
  // Most work is short: look for the answer for a moment before going to sleep.
  const auto spin_until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
  while (!job.ran.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spin_until)
    std::this_thread::yield();
  std::unique_lock<std::mutex> hold(job.lock);
  job.cv.wait(hold, [&] { return job.done; });
}
