/*
 * Keeps a state number on the window object itself: FollowOnScreen stores it and connects two
 * handlers that rewrite it on map and unmap events, and IsOnScreen reads it back.
 */
#include "shell/window_on_screen.h"

#include <gtk/gtk.h>

namespace {

// Set on a followed window: 1 while it is off screen, 2 while it is on screen.
constexpr char kOnScreen[] = "velmora-on-screen";

gboolean OnMapEvent(GtkWidget* widget, GdkEvent*, gpointer) {
  g_object_set_data(G_OBJECT(widget), kOnScreen, GINT_TO_POINTER(2));
  // FALSE lets the event go on to the window's other handlers.
  return FALSE;
}

gboolean OnUnmapEvent(GtkWidget* widget, GdkEvent*, gpointer) {
  g_object_set_data(G_OBJECT(widget), kOnScreen, GINT_TO_POINTER(1));
  return FALSE;
}

}  // namespace

void FollowOnScreen(GtkWindow* window) {
  // A second call would otherwise reset the state and connect the handlers twice.
  if (g_object_get_data(G_OBJECT(window), kOnScreen))
    return;
  g_object_set_data(G_OBJECT(window), kOnScreen, GINT_TO_POINTER(1));
  g_signal_connect(window, "map-event", G_CALLBACK(OnMapEvent), nullptr);
  g_signal_connect(window, "unmap-event", G_CALLBACK(OnUnmapEvent), nullptr);
}

bool IsOnScreen(GtkWindow* window) {
  switch (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), kOnScreen))) {
    case 1:
      return false;
    case 2:
      return true;
    // A window without a stored value reads as 0, which is why neither state is 0.
    default:
      return gtk_widget_get_mapped(GTK_WIDGET(window));
  }
}
