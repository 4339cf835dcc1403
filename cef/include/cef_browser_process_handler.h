// The browser-process side of an application.
#pragma once

#include <cstdint>

#include "include/cef_base.h"
#include "include/cef_client.h"
#include "include/cef_command_line.h"

class CefBrowserProcessHandler : public virtual CefBaseRefCounted {
 public:
  // On the UI thread, once the engine has initialised.
  virtual void OnContextInitialized() {}
  // Before a sub-process starts: add switches to its command line. On this platform the
  // sub-processes are the web engine's web processes; it is called on the UI thread as
  // each one is launched, with the renderer command line its extension receives.
  virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> /*command_line*/) {}
  virtual void OnScheduleMessagePumpWork(int64_t /*delay_ms*/) {}
  // The client for browsers the engine creates without one.
  virtual CefRefPtr<CefClient> GetDefaultClient() { return nullptr; }
};
