// WebKit's own drag handlers on a view. WebKit connects them when the view is made, so they
// run before any handler the engine adds and take a drop before the engine could refuse
// it; the engine holds them back while the client refuses the drag.
#pragma once

#include <gtk/gtk.h>

#include <vector>

namespace engine {

class WebKitDragHandlers {
 public:
  // Takes note of the handlers of "drag-motion" and "drag-drop" the view has now.
  explicit WebKitDragHandlers(GtkWidget* view);
  ~WebKitDragHandlers();
  WebKitDragHandlers(const WebKitDragHandlers&) = delete;
  WebKitDragHandlers& operator=(const WebKitDragHandlers&) = delete;

  // Blocked handlers are skipped when the signals are emitted.
  void SetBlocked(bool blocked);

  // Calls hook(view, context) at every emission of "drag-motion" and "drag-drop" on any
  // widget of the process, before the widget's handlers run. Installed once; later calls
  // do nothing.
  static void WatchEmissions(void (*hook)(GtkWidget* widget, GdkDragContext* context));

 private:
  GtkWidget* view_;  // weak: the view owns the handlers; cleared when it goes
  std::vector<gulong> ids_;
  bool blocked_ = false;
};

}  // namespace engine
