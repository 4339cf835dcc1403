// Building the user interface with GTK.
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/res_path.h"
#include "shell/root_window_controller.h"
#include "shell/simple_app_delegate.h"
#include "shell/simple_application.h"

void SimpleAppDelegate::createApplication() {
  SimpleApplication* application = SimpleApplication::sharedApplication();

  // The menu; only the menu model is kept, by the application.
  const std::string path = GetResPath() + "MainMenu.ui";
  g_autoptr(GtkBuilder) builder = gtk_builder_new();
  g_autoptr(GError) error = nullptr;
  // A file that cannot be loaded is only logged, and startup goes on without this menu.
  if (gtk_builder_add_from_file(builder, path.c_str(), &error)) {
    if (GObject* menu = gtk_builder_get_object(builder, "MainMenu"); G_IS_MENU_MODEL(menu))
      application->setMainMenu(G_MENU_MODEL(menu));
  } else {
    std::fprintf(stderr, "Velmora: cannot load %s: %s\n", path.c_str(), error->message);
  }

  // Set before the window loads, because terminate() and reopen() do nothing without a delegate.
  application->setDelegate(this);

  // The constructor also sets g_rwc, which applicationShouldHandleReopen checks, so the controller
  // must exist before a reopen can show it.
  rwc_ = std::make_unique<RootWindowController>();
  rwc_->showWindow();
}
