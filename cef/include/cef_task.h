// Tasks posted between the engine's threads.
#pragma once

#include <cstdint>
#include <functional>

#include "include/cef_base.h"
#include "include/internal/cef_types.h"

// A unit of work run once on a chosen thread.
class CefTask : public virtual CefBaseRefCounted {
 public:
  virtual void Execute() = 0;
};

// Posts tasks to one thread.
class CefTaskRunner : public virtual CefBaseRefCounted {
 public:
  // The runner of the calling thread, or null when the engine does not know it.
  static CefRefPtr<CefTaskRunner> GetForCurrentThread();
  static CefRefPtr<CefTaskRunner> GetForThread(CefThreadId thread_id);

  virtual bool IsSame(CefRefPtr<CefTaskRunner> that) = 0;
  virtual bool BelongsToCurrentThread() = 0;
  virtual bool BelongsToThread(CefThreadId thread_id) = 0;
  virtual bool PostTask(CefRefPtr<CefTask> task) = 0;
  virtual bool PostDelayedTask(CefRefPtr<CefTask> task, int64_t delay_ms) = 0;
};

// True when called on the given thread.
bool CefCurrentlyOn(CefThreadId thread_id);

// Queue a task on a thread; tasks posted to one thread from one thread run in order.
// False when the thread does not exist (the engine is not running, or has shut down).
bool CefPostTask(CefThreadId thread_id, CefRefPtr<CefTask> task);
bool CefPostDelayedTask(CefThreadId thread_id, CefRefPtr<CefTask> task, int64_t delay_ms);

// The same with a plain callable, which may capture counted references.
bool CefPostTask(CefThreadId thread_id, std::function<void()> closure);
bool CefPostDelayedTask(CefThreadId thread_id, std::function<void()> closure, int64_t delay_ms);

// Wraps a callable in a task.
CefRefPtr<CefTask> CefCreateClosureTask(std::function<void()> closure);
