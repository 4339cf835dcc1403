#include "shell/simple_application.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "base/deployment_settings.h"
#include "shell/simple_app_delegate.h"

namespace {

// The application id under which the desktop session knows the program. A second start
// with the same id hands over to the first. Tests that run several instances side by side
// give each its own id through the "application_id" setting (VELMORA_APPLICATION_ID).
constexpr char kDefaultApplicationId[] = "org.velmora.Velmora";

std::string ApplicationId() {
  std::string id = velmora::ReadSettingOr("application_id", kDefaultApplicationId);
  if (!g_application_id_is_valid(id.c_str())) {
    std::fprintf(stderr, "Velmora: ignoring the invalid application id \"%s\"\n", id.c_str());
    id = kDefaultApplicationId;
  }
  return id;
}

// Installs the "accel" attribute of every item under menu as the shortcut of its action.
void InstallAccels(GtkApplication* app, GMenuModel* menu) {
  const int n = g_menu_model_get_n_items(menu);
  for (int i = 0; i < n; ++i) {
    g_autofree gchar* action = nullptr;
    g_autofree gchar* accel = nullptr;
    if (g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_ACTION, "s", &action) &&
        g_menu_model_get_item_attribute(menu, i, "accel", "s", &accel)) {
      const gchar* accels[] = {accel, nullptr};
      gtk_application_set_accels_for_action(app, action, accels);
    }

    g_autoptr(GMenuLinkIter) links = g_menu_model_iterate_item_links(menu, i);
    for (;;) {
      GMenuModel* next = nullptr;
      if (!g_menu_link_iter_get_next(links, nullptr, &next))
        break;
      g_autoptr(GMenuModel) child = next;
      InstallAccels(app, child);
    }
  }
}

void OnQuitAction(GSimpleAction*, GVariant*, gpointer data) {
  static_cast<SimpleApplication*>(data)->terminate();
}

void OnActivate(GApplication*, gpointer data) {
  static_cast<SimpleApplication*>(data)->reopen();
}

}  // namespace

// static
SimpleApplication* SimpleApplication::sharedApplication() {
  // Lives as long as the process: the desktop may deliver requests until the very end.
  static SimpleApplication* const shared = new SimpleApplication();
  return shared;
}

SimpleApplication::SimpleApplication() {
  app_ = gtk_application_new(ApplicationId().c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_application_set_default(G_APPLICATION(app_));

  // Every GTK signal of the application is connected here.
  g_autoptr(GSimpleAction) quit = g_simple_action_new("quit", nullptr);
  g_signal_connect(quit, "activate", G_CALLBACK(OnQuitAction), this);
  g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(quit));
  g_signal_connect(app_, "activate", G_CALLBACK(OnActivate), this);
}

bool SimpleApplication::RegisterAsPrimary() {
  g_autoptr(GError) error = nullptr;
  if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
    // Without the session's help the program still runs, just without a single instance.
    std::fprintf(stderr, "Velmora: cannot register with the session: %s\n", error->message);
    return true;
  }
  if (g_application_get_is_remote(G_APPLICATION(app_))) {
    g_application_activate(G_APPLICATION(app_));
    // The request travels over the session bus; make sure it has left before exiting.
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_)))
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    return false;
  }
  return true;
}

void SimpleApplication::setMainMenu(GMenuModel* menu) {
  gtk_application_set_menubar(app_, menu);
  if (menu)
    InstallAccels(app_, menu);
}

void SimpleApplication::terminate() {
  if (delegate_)
    delegate_->tryToTerminateApplication(this);
}

void SimpleApplication::reopen() {
  if (!delegate_)
    return;
  bool has_visible_windows = false;
  for (GList* w = gtk_application_get_windows(app_); w; w = w->next) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w->data));
    if (gtk_widget_get_mapped(GTK_WIDGET(w->data)) && gdk_window &&
        !(gdk_window_get_state(gdk_window) &
          (GDK_WINDOW_STATE_WITHDRAWN | GDK_WINDOW_STATE_ICONIFIED)))
      has_visible_windows = true;
  }
  delegate_->applicationShouldHandleReopen(this, has_visible_windows);
}
