// The engine module's one exported entry: its API hash and its interface.
#include <gtk/gtk.h>

#include <utility>
#include <vector>

#include "engine/browser_host_impl.h"
#include "engine/browser_process.h"
#include "engine/request_context_impl.h"
#include "engine/task_threads.h"
#include "engine/v8_impl.h"
#include "engine/web_process.h"
#include "include/base/cef_logging.h"
#include "include/cef_api_hash.h"
#include "include/internal/cef_engine_api.h"

namespace engine {
namespace {

// Implements the engine interface mostly by forwarding to BrowserProcess, WebProcess, TaskThreads
// and the V8 functions. Its own state is only the stack of running main loops and a quit that
// waits for one.
class EngineImpl final : public cef_internal::EngineApi {
 public:
  // The result tells the caller how to go on: -1 means this is the browser process and start-up
  // continues, 0 means the helper process has nothing more to do. command_line must not be null.
  int ExecuteProcess(const CefMainArgs& args,
                     CefRefPtr<CefCommandLine> command_line,
                     CefRefPtr<CefApp> application) override {
    if (!command_line->HasSwitch("type"))
      return -1;  // the browser process: the caller goes on to CefInitialize
    if (args.web_extension) {
      // A failed attach is only logged; the result is 0 either way, so the caller never mistakes
      // this process for the browser process.
      if (!WebProcess::Attach(args, command_line, application))
        LOG(ERROR) << "Cannot attach to the web process";
      return 0;
    }
    // The web engine starts its GPU and network processes itself; they run no code of
    // this layer, so a helper started for them has nothing to do.
    return 0;
  }

  bool Initialize(const CefMainArgs& args,
                  const CefSettings& settings,
                  CefRefPtr<CefCommandLine> command_line,
                  CefRefPtr<CefApp> application) override {
    return BrowserProcess::Initialize(args, settings, command_line, application);
  }

  void Shutdown() override {
    // A call from another thread is logged and dropped, which leaves the engine running.
    if (!TaskThreads::Get().CurrentlyOn(TID_UI)) {
      LOG(ERROR) << "CefShutdown must be called on the UI thread";
      return;
    }
    BrowserProcess::Shutdown();
  }

  // Runs at most one iteration of the default context and, with FALSE, returns at once when
  // nothing is ready.
  void DoMessageLoopWork() override { g_main_context_iteration(nullptr, FALSE); }

  void RunMessageLoop() override {
    // A quit that came while no loop ran (the last browser closed from a task pumped by
    // other means) ends this loop at once instead of leaving it to run for ever.
    if (std::exchange(quit_pending_, false))
      return;
    // Loops may nest: a task run by this loop can call RunMessageLoop again. Each call pushes its
    // loop and pops it after the run, so the back of loops_ is the innermost one.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    loops_.push_back(loop);
    g_main_loop_run(loop);
    loops_.pop_back();
    g_main_loop_unref(loop);
  }

  // Ends only the innermost loop; with two nested, the outer one goes on until it gets a quit of
  // its own. With no loop running the quit is remembered as a flag, so several early quits end
  // just one later RunMessageLoop.
  void QuitMessageLoop() override {
    if (loops_.empty())
      quit_pending_ = true;
    else
      g_main_loop_quit(loops_.back());
  }

  bool KeepLoaded() override { return WebProcess::Attached(); }

  bool CurrentlyOn(CefThreadId thread_id) override {
    return TaskThreads::Get().CurrentlyOn(thread_id);
  }

  bool PostTask(CefThreadId thread_id, CefRefPtr<CefTask> task, int64_t delay_ms) override {
    return TaskThreads::Get().Post(thread_id, std::move(task), delay_ms);
  }

  CefRefPtr<CefTaskRunner> GetTaskRunner(CefThreadId thread_id) override {
    // A thread without a context cannot take tasks, so it gets no runner.
    if (!TaskThreads::Get().ContextOf(thread_id))
      return nullptr;
    return new TaskRunnerImpl(thread_id);
  }

  // Tries the four known threads in turn and gives null on a thread that is none of them.
  CefRefPtr<CefTaskRunner> GetCurrentTaskRunner() override {
    for (CefThreadId id : {TID_UI, TID_IO, TID_FILE, TID_RENDERER}) {
      if (TaskThreads::Get().CurrentlyOn(id))
        return new TaskRunnerImpl(id);
    }
    return nullptr;
  }

  bool CreateBrowser(const CefWindowInfo& window_info,
                     CefRefPtr<CefClient> client,
                     const CefString& url,
                     const CefBrowserSettings& settings,
                     CefRefPtr<CefDictionaryValue> extra_info) override {
    if (!BrowserProcess::Get())
      return false;
    // The lambda holds its own copies of the arguments, since the caller's references may be gone
    // when it runs. Capturing this is fine because the engine object is never deleted. The result
    // is that of the post, so a browser that later fails to be created is not reported here.
    return TaskThreads::Get().Post(
        TID_UI, [=, this] { CreateBrowserSync(window_info, client, url, settings, extra_info); });
  }

  CefRefPtr<CefBrowser> CreateBrowserSync(const CefWindowInfo& window_info,
                                          CefRefPtr<CefClient> client,
                                          const CefString& url,
                                          const CefBrowserSettings& settings,
                                          CefRefPtr<CefDictionaryValue> /*extra_info*/) override {
    if (!TaskThreads::Get().CurrentlyOn(TID_UI)) {
      LOG(ERROR) << "CreateBrowserSync must be called on the UI thread";
      return nullptr;
    }
    CefRefPtr<BrowserHostImpl> browser =
        BrowserHostImpl::Create(window_info, client, settings, nullptr, false);
    if (!browser)
      return nullptr;
    // With an empty address the browser is returned without any load started.
    if (!url.empty())
      browser->GetMainFrame()->LoadURL(url);
    return browser.get();
  }

  CefRefPtr<CefRequestContext> GetGlobalRequestContext() override { return GlobalRequestContext(); }

  CefRefPtr<CefV8Context> GetCurrentV8Context() override { return CurrentV8Context(); }
  CefRefPtr<CefV8Context> GetEnteredV8Context() override { return EnteredV8Context(); }
  // The qualifier is needed: a plain InV8Context() would find this member and call itself without
  // end.
  bool InV8Context() override { return engine::InV8Context(); }
  CefRefPtr<CefV8Value> CreateV8Undefined() override { return NewV8Undefined(); }
  CefRefPtr<CefV8Value> CreateV8Null() override { return NewV8Null(); }
  CefRefPtr<CefV8Value> CreateV8Bool(bool value) override { return NewV8Bool(value); }
  CefRefPtr<CefV8Value> CreateV8Int(int32_t value) override { return NewV8Int(value); }
  CefRefPtr<CefV8Value> CreateV8UInt(uint32_t value) override { return NewV8UInt(value); }
  CefRefPtr<CefV8Value> CreateV8Double(double value) override { return NewV8Double(value); }
  CefRefPtr<CefV8Value> CreateV8String(const CefString& value) override {
    return NewV8String(value);
  }
  CefRefPtr<CefV8Value> CreateV8Object() override { return NewV8Object(); }
  bool AddRoutedUrlPrefix(const CefString& url_prefix) override {
    BrowserProcess* process = BrowserProcess::Get();
    // Gives false while there is no browser process object to hold the prefix.
    return process && process->AddRoutedPrefix(url_prefix.ToString());
  }
  CefRefPtr<CefV8Value> CreateV8Array(int length) override { return NewV8Array(length); }
  CefRefPtr<CefV8Value> CreateV8Function(const CefString& name,
                                         CefRefPtr<CefV8Handler> handler) override {
    return NewV8Function(name, handler);
  }

 private:
  // Holds only a thread id and looks the thread up in TaskThreads at each call, so a runner may
  // outlive the thread it names.
  class TaskRunnerImpl : public CefTaskRunner {
   public:
    explicit TaskRunnerImpl(CefThreadId thread_id) : thread_id_(thread_id) {}
    bool IsSame(CefRefPtr<CefTaskRunner> that) override {
      // The context test matters because BelongsToThread compares contexts: for two threads that
      // have none it would compare null with null and call them the same.
      return that && that->BelongsToThread(thread_id_) &&
             TaskThreads::Get().ContextOf(thread_id_) != nullptr;
    }
    bool BelongsToCurrentThread() override { return TaskThreads::Get().CurrentlyOn(thread_id_); }
    bool BelongsToThread(CefThreadId thread_id) override {
      // Compares contexts, not ids, so two ids served by one context count as the same thread.
      return TaskThreads::Get().ContextOf(thread_id) == TaskThreads::Get().ContextOf(thread_id_);
    }
    bool PostTask(CefRefPtr<CefTask> task) override {
      return TaskThreads::Get().Post(thread_id_, task, 0);
    }
    bool PostDelayedTask(CefRefPtr<CefTask> task, int64_t delay_ms) override {
      return TaskThreads::Get().Post(thread_id_, task, delay_ms);
    }

   private:
    const CefThreadId thread_id_;
    IMPLEMENT_REFCOUNTING(TaskRunnerImpl);
  };

  std::vector<GMainLoop*> loops_;
  // Set by a quit that found no loop, and cleared by the next RunMessageLoop, which then returns
  // without running.
  bool quit_pending_ = false;
};

}  // namespace
}  // namespace engine

// C linkage keeps the name unmangled so that it can be looked up by name, and the visibility
// attribute exports it even when the module hides its symbols by default. A null api_hash is
// accepted.
extern "C" __attribute__((visibility("default"))) cef_internal::EngineApi* velmora_engine_entry(
    const char** api_hash) {
  // Made on the first call and never deleted; later calls return the same object.
  static engine::EngineImpl* engine = new engine::EngineImpl();
  if (api_hash)
    *api_hash = CEF_API_HASH_PLATFORM;
  // Layer code inside this module (its own copy of the static layer) forwards here too.
  cef_internal::SetEngine(engine);
  return engine;
}
