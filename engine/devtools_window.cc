#include "engine/devtools_window.h"

namespace engine {
namespace {

constexpr char kWindowKey[] = "velmora-inspector-window";

// WebKit wants to put its inspector below the page: it goes into a window instead.
gboolean OnAttach(WebKitWebInspector* inspector, gpointer inspected) {
  WebKitWebViewBase* inspector_view = webkit_web_inspector_get_web_view(inspector);
  if (!inspector_view)
    return FALSE;
  auto* window = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(inspector), kWindowKey));
  if (!window) {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(inspected));
    char* title = g_strdup_printf("Web Inspector - %s", uri ? uri : "");
    gtk_window_set_title(GTK_WINDOW(window), title);
    g_free(title);
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
    // Closing the window closes the inspector; its view is WebKit's to keep.
    g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) {
                       webkit_web_inspector_close(WEBKIT_WEB_INSPECTOR(data));
                       return TRUE;
                     }),
                     inspector);
    g_object_set_data(G_OBJECT(inspector), kWindowKey, window);
  }
  GtkWidget* child = GTK_WIDGET(inspector_view);
  if (gtk_widget_get_parent(child) != window) {
    if (GtkWidget* parent = gtk_widget_get_parent(child))
      gtk_container_remove(GTK_CONTAINER(parent), child);
    gtk_container_add(GTK_CONTAINER(window), child);
  }
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  return TRUE;
}

void OnClosed(WebKitWebInspector* inspector, gpointer) {
  auto* window = static_cast<GtkWidget*>(g_object_steal_data(G_OBJECT(inspector), kWindowKey));
  if (window)
    gtk_widget_destroy(window);
}

}  // namespace

void ShowInspectorWindow(WebKitWebView* view) {
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  if (!g_object_get_data(G_OBJECT(inspector), "velmora-inspector-connected")) {
    g_object_set_data(G_OBJECT(inspector), "velmora-inspector-connected", GINT_TO_POINTER(1));
    // The inspector belongs to the view and goes with it, so the view outlives the handler.
    g_signal_connect(inspector, "attach", G_CALLBACK(&OnAttach), view);
    g_signal_connect(inspector, "closed", G_CALLBACK(&OnClosed), nullptr);
  }
  webkit_web_inspector_show(inspector);
}

}  // namespace engine
