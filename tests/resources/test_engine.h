// A stand-in engine for tests without WebKit: real UI, IO and FILE threads that run
// posted tasks in order, installed as the engine the layer forwards to.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/stand_in_engine.h"

namespace velmora_test {

class TestEngine : public StandInEngine {
 public:
  TestEngine();
  ~TestEngine();
  TestEngine(const TestEngine&) = delete;
  TestEngine& operator=(const TestEngine&) = delete;

  // Runs fn on the thread and waits for it.
  void RunAndWait(CefThreadId thread, std::function<void()> fn);
  // Waits until no posted task is queued or running on any thread.
  void Flush();
  // Holds the FILE thread until Release(): tasks posted there wait.
  void HoldFileThread();
  void ReleaseFileThread();

  // The http(s) prefixes declared for routing so far.
  std::vector<std::string> RoutedPrefixes();

  bool CurrentlyOn(CefThreadId thread_id) override;
  bool AddRoutedUrlPrefix(const CefString& url_prefix) override;
  bool PostTask(CefThreadId thread_id, CefRefPtr<CefTask> task, int64_t delay_ms) override;

 private:
  struct Worker;
  Worker* WorkerFor(CefThreadId thread_id);

  std::unique_ptr<Worker> ui_, io_, file_;
  std::mutex idle_lock_;
  std::condition_variable idle_;
  int outstanding_ = 0;
  std::mutex hold_lock_;
  std::condition_variable hold_changed_;
  bool file_held_ = false;
  std::mutex routed_lock_;
  std::vector<std::string> routed_;
};

}  // namespace velmora_test
