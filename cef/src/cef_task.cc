/*
 * Wraps closures as tasks and passes posts, thread checks and task runner lookups to the engine
 * that GetEngine returns. The closure overloads build a ClosureTask and then join the task
 * overloads, and an immediate post is a delayed post of 0 ms, so every post ends in the same
 * PostTask call. With no engine registered, the bool functions return false and the runner lookups
 * return null.
 */
#include "include/cef_task.h"

#include <utility>

#include "include/internal/cef_engine_api.h"

namespace {

class ClosureTask : public CefTask {
 public:
  explicit ClosureTask(std::function<void()> closure) : closure_(std::move(closure)) {}
  void Execute() override {
    // closure_ is emptied before the call, so a second Execute does nothing and the captures are
    // released once the closure returns.
    if (closure_)
      std::exchange(closure_, nullptr)();
  }

 private:
  std::function<void()> closure_;
  IMPLEMENT_REFCOUNTING(ClosureTask);
};

}  // namespace

CefRefPtr<CefTask> CefCreateClosureTask(std::function<void()> closure) {
  return new ClosureTask(std::move(closure));
}

bool CefCurrentlyOn(CefThreadId thread_id) {
  cef_internal::EngineApi* engine = cef_internal::GetEngine();
  return engine && engine->CurrentlyOn(thread_id);
}

bool CefPostTask(CefThreadId thread_id, CefRefPtr<CefTask> task) {
  return CefPostDelayedTask(thread_id, std::move(task), 0);
}

bool CefPostDelayedTask(CefThreadId thread_id, CefRefPtr<CefTask> task, int64_t delay_ms) {
  cef_internal::EngineApi* engine = cef_internal::GetEngine();
  if (!engine || !task)
    return false;
  // A negative delay counts as none: -5 is posted as 0.
  return engine->PostTask(thread_id, std::move(task), delay_ms < 0 ? 0 : delay_ms);
}

bool CefPostTask(CefThreadId thread_id, std::function<void()> closure) {
  return CefPostDelayedTask(thread_id, std::move(closure), 0);
}

bool CefPostDelayedTask(CefThreadId thread_id, std::function<void()> closure, int64_t delay_ms) {
  // Checked before wrapping, because a task around an empty closure is itself non-null and would
  // pass the null check in the task overload.
  if (!closure)
    return false;
  return CefPostDelayedTask(thread_id, CefCreateClosureTask(std::move(closure)), delay_ms);
}

CefRefPtr<CefTaskRunner> CefTaskRunner::GetForCurrentThread() {
  cef_internal::EngineApi* engine = cef_internal::GetEngine();
  return engine ? engine->GetCurrentTaskRunner() : nullptr;
}

CefRefPtr<CefTaskRunner> CefTaskRunner::GetForThread(CefThreadId thread_id) {
  cef_internal::EngineApi* engine = cef_internal::GetEngine();
  return engine ? engine->GetTaskRunner(thread_id) : nullptr;
}
