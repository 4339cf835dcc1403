/*
 * Takes the engine's place for as long as the object lives: the constructor registers it and the
 * destructor unregisters it. PostTask fills a queue under lock_ from whichever thread calls it,
 * ignoring the delay, and the tasks run only when RunPendingUiTasks is called.
 */
#include "tests/shell/fake_engine.h"

#include <utility>

FakeEngine::FakeEngine() : ui_thread_(std::this_thread::get_id()) {
  cef_internal::SetEngine(this);
}

FakeEngine::~FakeEngine() {
  cef_internal::SetEngine(nullptr);
}

int FakeEngine::ExecuteProcess(const CefMainArgs&, CefRefPtr<CefCommandLine>, CefRefPtr<CefApp>) {
  return -1;
}

bool FakeEngine::Initialize(const CefMainArgs&,
                            const CefSettings&,
                            CefRefPtr<CefCommandLine>,
                            CefRefPtr<CefApp>) {
  return true;
}

bool FakeEngine::CurrentlyOn(CefThreadId thread_id) {
  return thread_id == TID_UI && std::this_thread::get_id() == ui_thread_;
}

bool FakeEngine::PostTask(CefThreadId thread_id, CefRefPtr<CefTask> task, int64_t) {
  if (thread_id != TID_UI)
    return false;
  std::lock_guard<std::mutex> hold(lock_);
  ui_tasks_.push_back(std::move(task));
  return true;
}

size_t FakeEngine::PendingUiTasks() {
  std::lock_guard<std::mutex> hold(lock_);
  return ui_tasks_.size();
}

int FakeEngine::RunPendingUiTasks() {
  int ran = 0;
  for (;;) {
    std::vector<CefRefPtr<CefTask>> tasks;
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Swapping the queue out lets tasks run without lock_ held; a task that posts another would
      // otherwise deadlock. The outer loop then picks up the new ones.
      tasks.swap(ui_tasks_);
    }
    if (tasks.empty())
      return ran;
    for (auto& task : tasks) {
      task->Execute();
      ++ran;
    }
  }
}
