// The base of the tests' stand-in engines: every engine entry answers "nothing here", so
// a stand-in overrides only the entries its tests exercise.
#pragma once

#include "include/internal/cef_engine_api.h"

namespace velmora_test {

class StandInEngine : public cef_internal::EngineApi {
 public:
  // -1 is CEF's answer for the browser process, so a caller following that convention carries on
  // with start-up; 0 or more would tell it to exit with that code.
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
  // Returns at once instead of blocking until QuitMessageLoop, so code placed after the loop runs
  // immediately.
  void RunMessageLoop() override {}
  void QuitMessageLoop() override {}
  bool KeepLoaded() override { return false; }

  // False for whichever thread is asked about, the calling one included, so a thread check passes
  // only with an override.
  bool CurrentlyOn(CefThreadId) override { return false; }
  // The task is neither run nor kept; false tells the caller so.
  bool PostTask(CefThreadId, CefRefPtr<CefTask>, int64_t) override { return false; }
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
  // Agrees with the two null contexts above; override the three together to keep them consistent.
  bool InV8Context() override { return false; }
  // A null pointer, not a value object holding undefined, so a caller must test it before use; the
  // same holds for the other CreateV8 entries.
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
};

}  // namespace velmora_test
