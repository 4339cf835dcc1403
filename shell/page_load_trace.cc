/*
 * Walks a window's widget tree once for WebKit web views and connects a handler to each that
 * prints when a load finishes. A view added after the walk is not traced.
 */
#include "shell/page_load_trace.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

// WebKit's "finished" load event.
constexpr int kLoadFinished = 3;

void FindWebViews(GtkWidget* widget, GType type, std::vector<GtkWidget*>& found) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) {
    found.push_back(widget);
    return;
  }
  if (GTK_IS_CONTAINER(widget)) {
    // The callback is a plain function that captures nothing, so the type and the result list
    // travel through its data pointer.
    std::pair<GType, std::vector<GtkWidget*>*> search(type, &found);
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
          auto* search = static_cast<std::pair<GType, std::vector<GtkWidget*>*>*>(data);
          FindWebViews(child, search->first, *search->second);
        },
        &search);
  }
}

void OnLoadChanged(GObject* view, int event, gpointer label) {
  if (event != kLoadFinished)
    return;
  g_autofree gchar* uri = nullptr;
  g_object_get(view, "uri", &uri, nullptr);
  std::printf("%s: page loaded %s\n", static_cast<const char*>(label), uri ? uri : "");
  std::fflush(stdout);
}

}  // namespace

void TracePageLoads(GtkWidget* window, const char* label) {
  std::vector<GtkWidget*> views;
  // Looking the type up by name needs no WebKit header; the answer is 0 while the type is
  // unregistered, which ends as "no page".
  if (const GType type = g_type_from_name("WebKitWebView"); window && type)
    FindWebViews(window, type, views);
  if (views.empty()) {
    std::printf("%s: no page\n", label);
    std::fflush(stdout);
    return;
  }
  // The handler keeps the label pointer itself, so the text must outlive the views, as a string
  // literal does.
  for (GtkWidget* view : views)
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), const_cast<char*>(label));
}
