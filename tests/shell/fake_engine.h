// A stand-in for the engine module: the test's main thread is the UI thread, tasks posted
// to it wait in a queue until the test runs them, and quitting the loop is counted.
#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/stand_in_engine.h"

class FakeEngine : public velmora_test::StandInEngine {
 public:
  // Installs itself as the engine of this process; the calling thread is the UI thread.
  FakeEngine();
  ~FakeEngine();

  // Runs the tasks posted to the UI thread so far (and any they post); returns how many.
  int RunPendingUiTasks();
  size_t PendingUiTasks();
  int quit_count() const { return quit_count_; }

  int ExecuteProcess(const CefMainArgs&, CefRefPtr<CefCommandLine>, CefRefPtr<CefApp>) override;
  bool Initialize(const CefMainArgs&,
                  const CefSettings&,
                  CefRefPtr<CefCommandLine>,
                  CefRefPtr<CefApp>) override;
  void QuitMessageLoop() override { ++quit_count_; }

  bool CurrentlyOn(CefThreadId thread_id) override;
  bool PostTask(CefThreadId thread_id, CefRefPtr<CefTask> task, int64_t delay_ms) override;

 private:
  std::thread::id ui_thread_;
  std::mutex lock_;
  std::vector<CefRefPtr<CefTask>> ui_tasks_;
  int quit_count_ = 0;
};
