// The interface between the programs and the engine module. The module exports one C
// function, VELMORA_ENGINE_ENTRY_NAME, that answers its API hash and this interface; the
// engine-layer functions of cef/src forward to it.
#pragma once

#include <cstdint>

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_command_line.h"
#include "include/cef_request_context.h"
#include "include/cef_task.h"
#include "include/cef_v8.h"

#define VELMORA_ENGINE_ENTRY_NAME "velmora_engine_entry"

namespace cef_internal {

class EngineApi {
 public:
  // command_line is the process's parsed command line; it becomes the global one.
  virtual int ExecuteProcess(const CefMainArgs& args,
                             CefRefPtr<CefCommandLine> command_line,
                             CefRefPtr<CefApp> application) = 0;
  virtual bool Initialize(const CefMainArgs& args,
                          const CefSettings& settings,
                          CefRefPtr<CefCommandLine> command_line,
                          CefRefPtr<CefApp> application) = 0;
  virtual void Shutdown() = 0;
  virtual void DoMessageLoopWork() = 0;
  virtual void RunMessageLoop() = 0;
  virtual void QuitMessageLoop() = 0;
  // True when the module must stay loaded (it serves a web process).
  virtual bool KeepLoaded() = 0;

  virtual bool CurrentlyOn(CefThreadId thread_id) = 0;
  virtual bool PostTask(CefThreadId thread_id, CefRefPtr<CefTask> task, int64_t delay_ms) = 0;
  virtual CefRefPtr<CefTaskRunner> GetTaskRunner(CefThreadId thread_id) = 0;
  virtual CefRefPtr<CefTaskRunner> GetCurrentTaskRunner() = 0;

  // Queues the creation on the UI thread; false when the engine is not running.
  virtual bool CreateBrowser(const CefWindowInfo& window_info,
                             CefRefPtr<CefClient> client,
                             const CefString& url,
                             const CefBrowserSettings& settings,
                             CefRefPtr<CefDictionaryValue> extra_info) = 0;
  // Creates the browser now; UI thread only.
  virtual CefRefPtr<CefBrowser> CreateBrowserSync(const CefWindowInfo& window_info,
                                                  CefRefPtr<CefClient> client,
                                                  const CefString& url,
                                                  const CefBrowserSettings& settings,
                                                  CefRefPtr<CefDictionaryValue> extra_info) = 0;
  virtual CefRefPtr<CefRequestContext> GetGlobalRequestContext() = 0;

  virtual CefRefPtr<CefV8Context> GetCurrentV8Context() = 0;
  virtual CefRefPtr<CefV8Context> GetEnteredV8Context() = 0;
  virtual bool InV8Context() = 0;
  virtual CefRefPtr<CefV8Value> CreateV8Undefined() = 0;
  virtual CefRefPtr<CefV8Value> CreateV8Null() = 0;
  virtual CefRefPtr<CefV8Value> CreateV8Bool(bool value) = 0;
  virtual CefRefPtr<CefV8Value> CreateV8Int(int32_t value) = 0;
  virtual CefRefPtr<CefV8Value> CreateV8UInt(uint32_t value) = 0;
  virtual CefRefPtr<CefV8Value> CreateV8Double(double value) = 0;
  virtual CefRefPtr<CefV8Value> CreateV8String(const CefString& value) = 0;
  virtual CefRefPtr<CefV8Value> CreateV8Object() = 0;
  virtual CefRefPtr<CefV8Value> CreateV8Array(int length) = 0;
  virtual CefRefPtr<CefV8Value> CreateV8Function(const CefString& name,
                                                 CefRefPtr<CefV8Handler> handler) = 0;

  // Routes requests under an http(s) URL prefix through the clients' resource hooks.
  virtual bool AddRoutedUrlPrefix(const CefString& /*url_prefix*/) { return false; }

 protected:
  ~EngineApi() = default;
};

// The entry the module exports: stores its API hash in *api_hash and answers the
// interface.
typedef EngineApi* (*EngineEntryFunction)(const char** api_hash);

// The engine this copy of the layer forwards to; null until a module is loaded.
EngineApi* GetEngine();
void SetEngine(EngineApi* engine);

}  // namespace cef_internal
