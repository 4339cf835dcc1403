// ViewController::printOperationDidRun: the alert that tells how a print ended.
#include <gtk/gtk.h>

#include <memory>

#include "assistant/alert_gtk/gtk_modal_alerts.h"
#include "assistant/view/view_controller.h"

namespace {

// The alert waiting on the main loop, with a weak reference to the window it is modal for.
struct PrintAlert {
  explicit PrintAlert(GtkWidget* parent, bool success) : success(success) {
    g_weak_ref_init(&parent_ref, parent);
  }
  ~PrintAlert() { g_weak_ref_clear(&parent_ref); }
  PrintAlert(const PrintAlert&) = delete;
  PrintAlert& operator=(const PrintAlert&) = delete;

  GWeakRef parent_ref;
  const bool success;
};

gboolean ShowPrintAlert(gpointer data) {
  auto* alert = static_cast<PrintAlert*>(data);
  GtkModalAlerts alerts([alert]() -> GtkWindow* {
    GObject* parent = static_cast<GObject*>(g_weak_ref_get(&alert->parent_ref));
    if (!parent)
      return nullptr;
    // The dialog is transient for the window, which lets go of it if the window goes.
    GtkWindow* window = GTK_WINDOW(parent);
    g_object_unref(parent);
    return window;
  });
  alerts.RunModal({"信息", alert->success ? "打印完成" : "打印失败", {"确定"}, false});
  return G_SOURCE_REMOVE;
}

}  // namespace

void ViewController::printOperationDidRun(GtkPrintOperation*, bool success, void*) {
  GtkWidget* toplevel = webview_ ? gtk_widget_get_toplevel(GTK_WIDGET(webview_)) : nullptr;
  GtkWidget* parent = toplevel && GTK_IS_WINDOW(toplevel) ? toplevel : nullptr;
  // Queued, never shown inside the call, even on the main thread.
  GSource* source = g_idle_source_new();
  g_source_set_callback(source, ShowPrintAlert, new PrintAlert(parent, success),
                        [](gpointer data) { delete static_cast<PrintAlert*>(data); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}
