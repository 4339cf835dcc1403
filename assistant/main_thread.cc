#include "assistant/main_thread.h"

#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// How long the main thread, having run a piece of work, looks for the next one before it
// goes back to its loop: a waiting thread usually sends its next piece within microseconds
// (an installer's output arrives block after block), and picking it up here saves the
// loop's wake-up on both sides.
constexpr auto kFollowUpWindow = std::chrono::microseconds(100);
// The longest the main thread keeps running work back to back before its loop gets a turn.
constexpr auto kDrainBudget = std::chrono::milliseconds(8);
// How long a waiting thread watches for its answer before it goes to sleep: about one
// script evaluation. Watching longer takes the processor from the web view's own threads,
// which the evaluations need, on a busy machine.
constexpr auto kAnswerWindow = std::chrono::microseconds(50);

// Watches done() until it holds or the window has passed; true when it holds. The first
// microseconds are a busy watch; after that the thread gives way to others at every look,
// so that the thread it waits for gets the processor when both share one.
template <typename Done>
bool WatchFor(Done done, Clock::duration window) {
  const auto start = Clock::now();
  const auto busy_end = start + std::chrono::microseconds(10);
  const auto end = start + window;
  for (unsigned looks = 1;; ++looks) {
    if (done())
      return true;
    if ((looks & 15) != 0) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
      continue;
    }
    const auto now = Clock::now();
    if (now >= end)
      return done();
    if (now >= busy_end)
      std::this_thread::yield();
  }
}

struct Job {
  const std::function<void()>* work = nullptr;
  std::mutex lock;
  std::condition_variable cv;
  bool done = false;             // under lock
  std::atomic<bool> ran{false};  // set last, after done; watched without the lock
};

// The work waiting for the main thread, in the order it was handed over, and the one
// source on the default main context that runs it.
class Queue {
 public:
  void Push(Job* job) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      jobs_.push_back(job);
      pending_.fetch_add(1, std::memory_order_seq_cst);
      if (!source_)
        Attach();
    }
    // A main thread watching for follow-ups takes the job without being woken.
    if (!listening_.load(std::memory_order_seq_cst))
      g_main_context_wakeup(nullptr);
  }

 private:
  struct Source {
    GSource base;
    Queue* queue;
  };

  void Attach() {
    static GSourceFuncs funcs = {
        [](GSource* source, gint* timeout) -> gboolean {
          *timeout = -1;
          return reinterpret_cast<Source*>(source)->queue->pending_.load() > 0;
        },
        [](GSource* source) -> gboolean {
          return reinterpret_cast<Source*>(source)->queue->pending_.load() > 0;
        },
        [](GSource* source, GSourceFunc, gpointer) -> gboolean {
          reinterpret_cast<Source*>(source)->queue->Drain();
          return G_SOURCE_CONTINUE;
        },
        nullptr,
        nullptr,
        nullptr,
    };
    source_ = g_source_new(&funcs, sizeof(Source));
    reinterpret_cast<Source*>(source_)->queue = this;
    // Ahead of the toolkit's own work: the handing thread is waiting.
    g_source_set_priority(source_, G_PRIORITY_HIGH);
    // Work that runs a loop of its own still lets later work through.
    g_source_set_can_recurse(source_, TRUE);
    g_source_attach(source_, g_main_context_default());
  }

  Job* Pop() {
    std::lock_guard<std::mutex> hold(lock_);
    if (jobs_.empty())
      return nullptr;
    Job* job = jobs_.front();
    jobs_.pop_front();
    pending_.fetch_sub(1, std::memory_order_seq_cst);
    return job;
  }

  // Main thread: runs the waiting work, then watches for follow-ups for a moment.
  void Drain() {
    const auto budget_end = Clock::now() + kDrainBudget;
    for (;;) {
      auto now = Clock::now();
      for (; now < budget_end; now = Clock::now()) {
        Job* job = Pop();
        if (!job)
          break;
        Run(*job);
      }
      if (now >= budget_end)
        return;
      listening_.store(true, std::memory_order_seq_cst);
      WatchFor([this] { return pending_.load(std::memory_order_seq_cst) != 0; },
               std::min<Clock::duration>(kFollowUpWindow, budget_end - now));
      listening_.store(false, std::memory_order_seq_cst);
      // A job handed over while this thread stopped listening woke the context, and the
      // source runs it on the loop's next turn.
      if (pending_.load(std::memory_order_seq_cst) == 0)
        return;
    }
  }

  static void Run(Job& job) {
    (*job.work)();
    {
      std::lock_guard<std::mutex> hold(job.lock);
      job.done = true;
      job.cv.notify_one();
    }
    // The last touch of job: once the waiter sees it, it returns and job is gone.
    job.ran.store(true, std::memory_order_release);
  }

  std::mutex lock_;
  std::deque<Job*> jobs_;
  std::atomic<int> pending_{0};
  std::atomic<bool> listening_{false};
  GSource* source_ = nullptr;  // attached once, lives as long as the program
};

Queue& TheQueue() {
  static Queue* queue = new Queue();  // its source stays on the main context
  return *queue;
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
  TheQueue().Push(&job);
  // Most work is short: watch for the answer for a moment before going to sleep.
  auto ran = [&job] { return job.ran.load(std::memory_order_acquire); };
  if (WatchFor(ran, kAnswerWindow))
    return;
  {
    std::unique_lock<std::mutex> hold(job.lock);
    job.cv.wait(hold, [&] { return job.done; });
  }
  // The main thread is about to let go of job.
  while (!WatchFor(ran, kAnswerWindow)) {
  }
}
