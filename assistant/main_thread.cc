#include "assistant/main_thread.h"

#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace {

struct Job {
  const std::function<void()>* work = nullptr;
  std::mutex lock;
  std::condition_variable cv;
  bool done = false;
};

gboolean RunJob(gpointer data) {
  auto* job = static_cast<Job*>(data);
  (*job->work)();
  std::lock_guard<std::mutex> hold(job->lock);
  job->done = true;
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
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, RunJob, &job, nullptr);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
  std::unique_lock<std::mutex> hold(job.lock);
  job.cv.wait(hold, [&] { return job.done; });
}
