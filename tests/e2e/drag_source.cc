// A program of its own that offers a drag, as a file manager or another browser would: a
// small window at a given place of the screen whose whole area starts a drag with the given
// actions, offering a text and an address.
// usage: velmora_drag_source X Y ACTIONS TEXT   (ACTIONS: copy, move, link joined by "+")
// Prints "ready" once its window is on screen, "action ACTION" whenever the target under
// the pointer answers with another action than before (ACTION: copy, move, link or none;
// none at first) and "drag-end" when a drag has ended.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

GdkDragAction ParseActions(const std::string& text) {
  int actions = 0;
  if (text.find("copy") != std::string::npos)
    actions |= GDK_ACTION_COPY;
  if (text.find("move") != std::string::npos)
    actions |= GDK_ACTION_MOVE;
  if (text.find("link") != std::string::npos)
    actions |= GDK_ACTION_LINK;
  return static_cast<GdkDragAction>(actions);
}

void OnDataGet(GtkWidget*,
               GdkDragContext*,
               GtkSelectionData* data,
               guint info,
               guint,
               gpointer text) {
  if (info == 1) {
    const gchar* uris[] = {"https://example.invalid/dragged", nullptr};
    gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
  } else {
    gtk_selection_data_set_text(data, static_cast<const char*>(text), -1);
  }
}

const char* ActionName(GdkDragAction action) {
  switch (action) {
    case GDK_ACTION_COPY:
      return "copy";
    case GDK_ACTION_MOVE:
      return "move";
    case GDK_ACTION_LINK:
      return "link";
    default:
      return action == 0 ? "none" : "other";
  }
}

void OnActionChanged(GdkDragContext*, GdkDragAction action, gpointer) {
  std::string line = "action ";
  line += ActionName(action);
  Say(line.c_str());
}

void OnDragBegin(GtkWidget*, GdkDragContext* context, gpointer) {
  g_signal_connect(context, "action-changed", G_CALLBACK(&OnActionChanged), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s X Y ACTIONS TEXT\n", argv[0]);
    return 2;
  }
  // A pop-up window: placed and sized exactly, whatever a window manager would do.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_widget_set_size_request(window, 200, 120);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new(argv[4]));
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry targets[] = {{const_cast<gchar*>("text/plain"), 0, 0},
                              {const_cast<gchar*>("text/uri-list"), 0, 1}};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 2, ParseActions(argv[3]));
  g_signal_connect(box, "drag-data-get", G_CALLBACK(OnDataGet), argv[4]);
  g_signal_connect(box, "drag-begin", G_CALLBACK(&OnDragBegin), nullptr);
  g_signal_connect(box, "drag-end",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*) { Say("drag-end"); }), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*) -> gboolean {
                     Say("ready");
                     return FALSE;
                   }),
                   nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
