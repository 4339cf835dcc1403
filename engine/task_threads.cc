/*
 * Runs tasks on the engine's threads by attaching a GLib source to the target thread's main
 * context. Post stamps a task with the current generation, the target loop dispatches it through
 * RunTaskOnce, and GLib calls ReleaseTask when the source goes, whether or not the task ran. Each
 * thread knows its role from t_slot, while mutex_ guards the contexts, the workers and the running
 * flag. Tasks are accepted only between a Start call and Stop.
 */
#include "engine/task_threads.h"

#include <atomic>
#include <utility>

namespace engine {
namespace {

// Which engine thread the calling thread is: a Slot value, or -1.
thread_local int t_slot = -1;

// Bumped by every Stop, so that tasks queued on a context that outlives the engine (the
// UI thread's) never run after it.
std::atomic<uint64_t> g_generation{1};

// Owns one reference to the task, which ReleaseTask gives up. The generation is the one current
// when the task was posted.
struct QueuedTask {
  CefTask* task;
  uint64_t generation;
};

gboolean RunTaskOnce(gpointer data) {
  auto* queued = static_cast<QueuedTask*>(data);
  // A task posted in generation 1 finds 2 here once Stop has run, so it is skipped but still
  // released.
  if (queued->generation == g_generation.load(std::memory_order_acquire))
    queued->task->Execute();
  return G_SOURCE_REMOVE;
}

void ReleaseTask(gpointer data) {
  auto* queued = static_cast<QueuedTask*>(data);
  queued->task->Release();
  delete queued;
}

}  // namespace

TaskThreads::~TaskThreads() {
  Stop();
}

TaskThreads& TaskThreads::Get() {
  // Never destroyed: tasks may still be posted while the process exits.
  static TaskThreads* instance = new TaskThreads();
  return *instance;
}

int TaskThreads::SlotOf(CefThreadId thread_id) {
  switch (thread_id) {
    case TID_UI:
      return kUI;
    case TID_IO:
      return kIO;
    case TID_FILE_BACKGROUND:
    case TID_FILE_USER_VISIBLE:
    case TID_FILE_USER_BLOCKING:
    case TID_PROCESS_LAUNCHER:
      return kFile;
    case TID_RENDERER:
      return kRenderer;
  }
  return -1;
}

// Called with mutex_ held. The new thread reads name by itself, so the text has to outlive this
// call, as a string literal does.
void TaskThreads::StartWorker(Slot slot, const char* name) {
  Worker& worker = workers_[slot];
  worker.context = g_main_context_new();
  worker.loop = g_main_loop_new(worker.context, FALSE);
  contexts_[slot] = worker.context;
  // Copied for the thread, because Stop empties workers_ while the loop may still be running.
  GMainContext* context = worker.context;
  GMainLoop* loop = worker.loop;
  worker.thread = std::thread([context, loop, slot, name] {
    pthread_setname_np(pthread_self(), name);
    t_slot = slot;
    g_main_context_push_thread_default(context);
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
    t_slot = -1;
  });
}

void TaskThreads::StartBrowser() {
  std::lock_guard lock(mutex_);
  if (running_)
    return;
  t_slot = kUI;
  contexts_[kUI] = g_main_context_ref_thread_default();
  if (!ui_home_)
    ui_home_ = g_main_context_ref(contexts_[kUI]);
  StartWorker(kIO, "velmora-io");
  StartWorker(kFile, "velmora-file");
  running_ = true;
}

void TaskThreads::StartRenderer() {
  std::lock_guard lock(mutex_);
  if (running_)
    return;
  t_slot = kRenderer;
  contexts_[kRenderer] = g_main_context_ref_thread_default();
  running_ = true;
}

void TaskThreads::Stop() {
  Worker stopping[kSlotCount];
  GMainContext* contexts[kSlotCount];
  {
    std::lock_guard lock(mutex_);
    if (!running_)
      return;
    running_ = false;
    // Raised under the lock that Post also takes, so a task is either queued with the old number
    // or refused.
    g_generation.fetch_add(1, std::memory_order_acq_rel);
    for (int i = 0; i < kSlotCount; ++i) {
      contexts[i] = std::exchange(contexts_[i], nullptr);
      stopping[i] = std::move(workers_[i]);
      workers_[i] = Worker();
    }
  }
  // The joins happen without mutex_, since a task still finishing on a worker may call Post or
  // CurrentlyOn, which lock it. Stop must not run on a worker thread, which would then wait for
  // itself.
  for (int i = 0; i < kSlotCount; ++i) {
    Worker& worker = stopping[i];
    if (worker.loop) {
      // Quit from inside the loop, so a thread that has not reached its loop yet still
      // sees the request.
      GSource* quit = g_idle_source_new();
      g_source_set_priority(quit, G_PRIORITY_HIGH);
      g_source_set_callback(
          quit,
          [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          worker.loop, nullptr);
      g_source_attach(quit, worker.context);
      g_source_unref(quit);
      if (worker.thread.joinable())
        worker.thread.join();
      g_main_loop_unref(worker.loop);
      // Dropping the context destroys its queued sources, which releases their tasks.
      g_main_context_unref(worker.context);
    } else if (contexts[i]) {
      // The UI or renderer context belongs to its thread: only the reference taken at the start is
      // dropped, and no loop is ended.
      g_main_context_unref(contexts[i]);
    }
  }
}

bool TaskThreads::CurrentlyOn(CefThreadId thread_id) const {
  int slot = SlotOf(thread_id);
  if (slot < 0 || t_slot != slot)
    return false;
  std::lock_guard lock(mutex_);
  // t_slot stays set on the UI thread after Stop, so the running state has to be checked as well.
  return running_ && contexts_[slot] != nullptr;
}

GMainContext* TaskThreads::ContextOf(CefThreadId thread_id) const {
  int slot = SlotOf(thread_id);
  if (slot < 0)
    return nullptr;
  std::lock_guard lock(mutex_);
  return contexts_[slot];
}

bool TaskThreads::OnUiThread() {
  return t_slot == kUI;
}

void TaskThreads::ReleaseOnUiThread(gpointer object, GDestroyNotify release) {
  if (!object || !release)
    return;
  if (OnUiThread()) {
    release(object);
    return;
  }
  GMainContext* home = nullptr;
  {
    std::lock_guard lock(mutex_);
    home = ui_home_;
  }
  if (!home)
    return;  // no UI thread: kept rather than finalized on a foreign thread
  struct Pending {
    gpointer object;
    GDestroyNotify release;
  };
  // mutex_ is free again by now, so release may call back into this class. The callback deletes
  // the Pending record itself.
  g_main_context_invoke_full(
      home, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        pending->release(pending->object);
        delete pending;
        return G_SOURCE_REMOVE;
      },
      new Pending{object, release}, nullptr);
}

bool TaskThreads::Post(CefThreadId thread_id, CefRefPtr<CefTask> task, int64_t delay_ms) {
  int slot = SlotOf(thread_id);
  if (slot < 0 || !task)
    return false;
  // Held until the source is attached, so that Stop cannot drop the context in between.
  std::lock_guard lock(mutex_);
  GMainContext* context = contexts_[slot];
  if (!running_ || !context)
    return false;
  GSource* source =
      delay_ms > 0 ? g_timeout_source_new(static_cast<guint>(delay_ms)) : g_idle_source_new();
  // Idle sources start with a lower priority; at the default one, immediate tasks rank equal with
  // delayed ones.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  auto* queued = new QueuedTask{task.release(), g_generation.load(std::memory_order_acquire)};
  g_source_set_callback(source, RunTaskOnce, queued, ReleaseTask);
  g_source_attach(source, context);
  g_source_unref(source);
  return true;
}

bool TaskThreads::Post(CefThreadId thread_id, std::function<void()> closure, int64_t delay_ms) {
  return Post(thread_id, CefCreateClosureTask(std::move(closure)), delay_ms);
}

}  // namespace engine
