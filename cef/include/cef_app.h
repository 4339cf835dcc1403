// The application object and the engine's process-wide entry points.
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser_process_handler.h"
#include "include/cef_command_line.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_resource_bundle_handler.h"
#include "include/cef_scheme.h"
#include "include/internal/cef_linux.h"
#include "include/internal/cef_settings.h"

class CefApp : public virtual CefBaseRefCounted {
 public:
  // Before the engine reads its command line (browser process, during CefInitialize,
  // with an empty process_type). Switches may be added.
  virtual void OnBeforeCommandLineProcessing(const CefString& /*process_type*/,
                                             CefRefPtr<CefCommandLine> /*command_line*/) {}
  // Register custom schemes, in the browser process during CefInitialize.
  virtual void OnRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> /*registrar*/) {}
  virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// Runs a sub-process. Answers -1 in the browser process (no "type" switch), where the
// caller goes on to CefInitialize. In a web process (args.web_extension set) it attaches
// the application's render-process handler and answers 0 at once; the engine stays
// loaded for the life of the process. For any other "type" there is no work on this
// platform and it answers 0.
int CefExecuteProcess(const CefMainArgs& args,
                      CefRefPtr<CefApp> application,
                      void* windows_sandbox_info);

// Initialises the engine in the browser process. The calling thread becomes the UI
// thread; its GLib main context runs the engine's work. Needs a display.
bool CefInitialize(const CefMainArgs& args,
                   const CefSettings& settings,
                   CefRefPtr<CefApp> application,
                   void* windows_sandbox_info);

// Ends the engine. UI thread, after the message loop has returned and every browser has
// closed.
void CefShutdown();

// Runs pending work once without blocking.
void CefDoMessageLoopWork();

// Runs the UI thread's loop until CefQuitMessageLoop.
void CefRunMessageLoop();

// Ends CefRunMessageLoop. UI thread.
void CefQuitMessageLoop();
