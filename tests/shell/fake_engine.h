// A stand-in for the engine module: the test's main thread is the UI thread, tasks posted
// to it wait in a queue until the test runs them, and quitting the loop is counted.
#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "include/internal/cef_engine_api.h"

class FakeEngine : public cef_internal::EngineApi {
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
  void Shutdown() override {}
  void DoMessageLoopWork() override {}
  void RunMessageLoop() override {}
  void QuitMessageLoop() override { ++quit_count_; }
  bool KeepLoaded() override { return false; }

  bool CurrentlyOn(CefThreadId thread_id) override;
  bool PostTask(CefThreadId thread_id, CefRefPtr<CefTask> task, int64_t delay_ms) override;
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
  std::thread::id ui_thread_;
  std::mutex lock_;
  std::vector<CefRefPtr<CefTask>> ui_tasks_;
  int quit_count_ = 0;
};
