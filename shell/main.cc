// Velmora: the browser process. Loads the engine module, starts the engine with the
// application object, builds the user interface once the message loop runs, and returns
// when the last browser has closed.
#include <gio/gio.h>
#include <sys/stat.h>

#include <future>
#include <memory>

#include "include/base/cef_logging.h"
#include "include/cef_app.h"
#include "include/cef_command_line.h"
#include "include/wrapper/cef_library_loader.h"
#include "shell/main_settings.h"
#include "shell/simple_app.h"
#include "shell/simple_app_delegate.h"
#include "shell/simple_application.h"

namespace {

gboolean CreateApplication(gpointer delegate) {
  static_cast<SimpleAppDelegate*>(delegate)->createApplication();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char* argv[]) {
  // What the program and the web engine's processes (which inherit this) write — cookies,
  // the HSTS store, cached responses, settings — is the user's alone.
  umask(077);
  // The session bus connection is opened while the engine module loads; registering below
  // then finds it ready and only has to ask for the application's name.
  std::future<GDBusConnection*> session_bus = std::async(
      std::launch::async, [] { return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); });
  CefScopedLibraryLoader library_loader;
  const bool loaded = library_loader.LoadInMain();
  // Held at least until the application has its own reference; the shared connection
  // would close meanwhile otherwise.
  g_autoptr(GDBusConnection) bus = session_bus.get();
  if (!loaded)
    return 1;

  CefMainArgs main_args(argc, argv);

  SimpleApplication* application = SimpleApplication::sharedApplication();
  CHECK(g_application_get_default() == G_APPLICATION(application->gtk_application()));
  // A second start hands over to the running program, which shows its window again.
  if (!application->RegisterAsPrimary())
    return 0;

  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromArgv(argc, argv);

  CefSettings settings;
  FillMainSettings(command_line, settings);

  CefRefPtr<SimpleApp> app(new SimpleApp);

  // Whatever the engine answers, the program goes on: the loop and shutdown follow.
  CefInitialize(main_args, settings, app.get(), nullptr);

  // The interface is built from the loop, once it runs.
  auto delegate = std::make_unique<SimpleAppDelegate>();
  g_idle_add_full(G_PRIORITY_DEFAULT, CreateApplication, delegate.get(), nullptr);

  CefRunMessageLoop();

  CefShutdown();

  application->setDelegate(nullptr);
  delegate.reset();
  app = nullptr;
  return 0;
}
