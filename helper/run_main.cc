#include "helper/run_main.h"

#include "helper/client_app.h"
#include "helper/client_app_other.h"
#include "helper/client_app_renderer.h"
#include "include/cef_app.h"
#include "include/cef_command_line.h"
#include "include/wrapper/cef_library_loader.h"

namespace client {

int RunMain(int argc, char** argv) {
  return RunMain(argc, argv, nullptr, nullptr);
}

int RunMain(int argc, char** argv, void* web_extension, const void* web_extension_data) {
  CefScopedLibraryLoader library_loader;
  if (!library_loader.LoadInHelper())
    return 1;

  CefMainArgs main_args(argc, argv, web_extension);
  main_args.web_extension_data = web_extension_data;

  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(argc, argv);

  CefRefPtr<CefApp> app;
  switch (ClientApp::GetProcessType(command_line)) {
    case Renderer:
      app = new ClientAppRenderer();
      break;
    case Other:
      app = new ClientAppOther();
      break;
    case Browser:
      break;
  }
  // In a web process this attaches the renderer object and returns at once; the engine
  // module then stays loaded for the life of the process.
  int result = CefExecuteProcess(main_args, app, nullptr);
  app = nullptr;
  command_line = nullptr;
  return result;
}

}  // namespace client
