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

#include "include/internal/cef_engine_api.h"

namespace velmora_test {

class TestEngine : public cef_internal::EngineApi {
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

  // Unused by these tests.
  int ExecuteProcess(const CefMainArgs&, CefRefPtr<CefCommandLine>, CefRefPtr<CefApp>) override {
    return -1;
  }
  bool Initialize(const CefMainArgs&,
                  const CefSettings&,
                  CefRefPtr<CefCommandLine>,
                  CefRefPtr<CefApp>) override {
    return false;
  }
  void Shutdown() override {}
  void DoMessageLoopWork() override {}
  void RunMessageLoop() override {}
  void QuitMessageLoop() override {}
  bool KeepLoaded() override { return false; }
  CefRefPtr<CefTaskRunner> GetTaskRunner(CefThreadId) override { return nullptr; }
  CefRefPtr<CefTaskRunner> GetCurrentTaskRunner() override { return nullptr; }
  bool CreateBrowser(const CefWindowInfo&,
                     CefRefPtr<CefClient>,
                     const CefString&,
                     const CefBrowserSettings&,
                     CefRefPtr<CefDictionaryValue>) override {
    return false;
  }
  CefRefPtr<CefBrowser> CreateBrowserSync(const CefWindowInfo&,
                                          CefRefPtr<CefClient>,
                                          const CefString&,
                                          const CefBrowserSettings&,
                                          CefRefPtr<CefDictionaryValue>) override {
    return nullptr;
  }
  CefRefPtr<CefRequestContext> GetGlobalRequestContext() override { return nullptr; }
  CefRefPtr<CefV8Context> GetCurrentV8Context() override { return nullptr; }
  CefRefPtr<CefV8Context> GetEnteredV8Context() override { return nullptr; }
  bool InV8Context() override { return false; }
  CefRefPtr<CefV8Value> CreateV8Undefined() override { return nullptr; }
  CefRefPtr<CefV8Value> CreateV8Null() override { return nullptr; }
  CefRefPtr<CefV8Value> CreateV8Bool(bool) override { return nullptr; }
  CefRefPtr<CefV8Value> CreateV8Int(int32_t) override { return nullptr; }
  CefRefPtr<CefV8Value> CreateV8UInt(uint32_t) override { return nullptr; }
  CefRefPtr<CefV8Value> CreateV8Double(double) override { return nullptr; }
  CefRefPtr<CefV8Value> CreateV8String(const CefString&) override { return nullptr; }
  CefRefPtr<CefV8Value> CreateV8Object() override { return nullptr; }
  CefRefPtr<CefV8Value> CreateV8Array(int) override { return nullptr; }
  CefRefPtr<CefV8Value> CreateV8Function(const CefString&, CefRefPtr<CefV8Handler>) override {
    return nullptr;
  }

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
