// The engine's threads and the tasks posted between them.
//
// The UI thread is the thread that starts the engine; its GLib main context runs UI tasks.
// The IO and FILE threads each run a GLib main loop of their own. In a web process the
// thread that attaches the renderer side is the renderer thread and there are no others.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include <glib.h>

#include "include/cef_task.h"

namespace engine {

class TaskThreads {
 public:
  TaskThreads() = default;
  ~TaskThreads();
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;

  // The process's one instance.
  static TaskThreads& Get();

  // Browser process: the caller becomes the UI thread; the IO and FILE threads start.
  void StartBrowser();
  // Web process: the caller becomes the renderer thread.
  void StartRenderer();
  // Ends the IO and FILE threads (waiting for them) and refuses further tasks. Tasks
  // still queued are dropped without running.
  void Stop();

  bool CurrentlyOn(CefThreadId thread_id) const;
  // False when that thread does not exist in this process or the engine has stopped.
  bool Post(CefThreadId thread_id, CefRefPtr<CefTask> task, int64_t delay_ms);
  bool Post(CefThreadId thread_id, std::function<void()> closure, int64_t delay_ms = 0);

  // The GLib context of a thread, or null.
  GMainContext* ContextOf(CefThreadId thread_id) const;

  // True on the thread that started the browser process's engine, also after Stop.
  static bool OnUiThread();
  // Lets go of a toolkit object (release(object)) on the UI thread: now when called there,
  // else from the UI thread's context the next time it runs (also after Stop; never when
  // it never runs again).
  void ReleaseOnUiThread(gpointer object, GDestroyNotify release);

 private:
  enum Slot { kUI, kIO, kFile, kRenderer, kSlotCount };
  struct Worker {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;
  };

  static int SlotOf(CefThreadId thread_id);
  void StartWorker(Slot slot, const char* name);

  mutable std::mutex mutex_;
  GMainContext* contexts_[kSlotCount] = {};
  // The UI thread's context, kept for the life of the process.
  GMainContext* ui_home_ = nullptr;
  Worker workers_[kSlotCount];
  bool running_ = false;
};

}  // namespace engine
