// Process-wide entry points; the work is the engine module's.
#include "include/cef_app.h"

#include "include/base/cef_logging.h"
#include "include/internal/cef_engine_api.h"

namespace {

// Logs and still returns null, so each caller has to test the result before using it; function is
// the public entry point's name and starts the log line.
cef_internal::EngineApi* EngineOrComplain(const char* function) {
  cef_internal::EngineApi* engine = cef_internal::GetEngine();
  if (!engine)
    LOG(ERROR) << function << " called before the engine module was loaded";
  return engine;
}

// The first entry of argv becomes the program and the rest is sorted into switches and arguments
// by InitFromArgv.
CefRefPtr<CefCommandLine> CommandLineFromArgs(const CefMainArgs& args) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(args.argc, args.argv);
  return command_line;
}

}  // namespace

// Answers -1 when there is no engine.
int CefExecuteProcess(const CefMainArgs& args,
                      CefRefPtr<CefApp> application,
                      void* /*windows_sandbox_info*/) {
  cef_internal::EngineApi* engine = EngineOrComplain("CefExecuteProcess");
  if (!engine)
    return -1;
  CefRefPtr<CefCommandLine> command_line = CommandLineFromArgs(args);
  // Set before the engine runs, so that code called from ExecuteProcess already finds this object
  // through GetGlobalCommandLine.
  cef_internal::SetGlobalCommandLine(command_line);
  return engine->ExecuteProcess(args, command_line, application);
}

bool CefInitialize(const CefMainArgs& args,
                   const CefSettings& settings,
                   CefRefPtr<CefApp> application,
                   void* /*windows_sandbox_info*/) {
  cef_internal::EngineApi* engine = EngineOrComplain("CefInitialize");
  if (!engine)
    return false;
  // With command_line_args_disabled the object starts empty, so no switch given by the user
  // reaches the engine through it.
  CefRefPtr<CefCommandLine> command_line = settings.command_line_args_disabled
                                               ? CefCommandLine::CreateCommandLine()
                                               : CommandLineFromArgs(args);
  // The program name is the one thing kept from argv in that case; argc, argv and its first entry
  // are tested first because args may be empty.
  if (settings.command_line_args_disabled && args.argc > 0 && args.argv && args.argv[0])
    command_line->SetProgram(args.argv[0]);
  // The engine adds the application's switches to this same object, so both sides of the
  // module boundary see one global command line.
  cef_internal::SetGlobalCommandLine(command_line);
  return engine->Initialize(args, settings, command_line, application);
}

// Without an engine this logs and returns, as do the three message loop calls below.
void CefShutdown() {
  if (cef_internal::EngineApi* engine = EngineOrComplain("CefShutdown"))
    engine->Shutdown();
}

void CefDoMessageLoopWork() {
  if (cef_internal::EngineApi* engine = EngineOrComplain("CefDoMessageLoopWork"))
    engine->DoMessageLoopWork();
}

void CefRunMessageLoop() {
  if (cef_internal::EngineApi* engine = EngineOrComplain("CefRunMessageLoop"))
    engine->RunMessageLoop();
}

void CefQuitMessageLoop() {
  if (cef_internal::EngineApi* engine = EngineOrComplain("CefQuitMessageLoop"))
    engine->QuitMessageLoop();
}
