/*
 * Records the handlers a view has for two drag signals so that they can be blocked and released
 * together, and lets one hook see those signals on any widget. The constructor gathers the ids,
 * SetBlocked switches them all, and the destructor leaves them unblocked. A weak pointer clears
 * view_ when the view goes, after which SetBlocked and the destructor do nothing.
 */
#include "engine/drag_handlers.h"

namespace engine {
namespace {

using DragHook = void (*)(GtkWidget*, GdkDragContext*);

gboolean OnDragEmission(GSignalInvocationHint*, guint count, const GValue* values, gpointer hook) {
  // values[0] is the widget that emits; the signal's own arguments follow it.
  if (count >= 2 && G_VALUE_HOLDS(&values[0], GTK_TYPE_WIDGET) &&
      G_VALUE_HOLDS(&values[1], GDK_TYPE_DRAG_CONTEXT)) {
    reinterpret_cast<DragHook>(hook)(GTK_WIDGET(g_value_get_object(&values[0])),
                                     GDK_DRAG_CONTEXT(g_value_get_object(&values[1])));
  }
  return TRUE;  // stays installed
}

}  // namespace

WebKitDragHandlers::WebKitDragHandlers(GtkWidget* view) : view_(view) {
  // GObject keeps the address of view_ itself, so this object must stay in place until the
  // destructor takes the pointer back.
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  for (const char* name : {"drag-motion", "drag-drop"}) {
    const guint signal = g_signal_lookup(name, GTK_TYPE_WIDGET);
    // Each one found is blocked so that the next search finds the next one.
    while (gulong id = g_signal_handler_find(
               view_, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED),
               signal, 0, nullptr, nullptr, nullptr)) {
      g_signal_handler_block(view_, id);
      ids_.push_back(id);
    }
  }
  for (gulong id : ids_)
    g_signal_handler_unblock(view_, id);
}

WebKitDragHandlers::~WebKitDragHandlers() {
  if (!view_)
    return;
  SetBlocked(false);
  g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

void WebKitDragHandlers::SetBlocked(bool blocked) {
  // GLib counts blocks per handler: blocking twice would need two unblocks, so a repeated call
  // must stop here.
  if (!view_ || blocked == blocked_)
    return;
  blocked_ = blocked;
  for (gulong id : ids_) {
    if (blocked)
      g_signal_handler_block(view_, id);
    else
      g_signal_handler_unblock(view_, id);
  }
}

void WebKitDragHandlers::WatchEmissions(void (*hook)(GtkWidget*, GdkDragContext*)) {
  static bool watching = false;  // UI thread only
  if (watching)
    return;
  watching = true;
  for (const char* name : {"drag-motion", "drag-drop"}) {
    g_signal_add_emission_hook(g_signal_lookup(name, GTK_TYPE_WIDGET), 0, OnDragEmission,
                               reinterpret_cast<gpointer>(hook), nullptr);
  }
}

}  // namespace engine
