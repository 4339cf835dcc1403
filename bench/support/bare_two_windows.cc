// The baseline of the start-up and memory benchmarks: the least a GTK 3 program needs to
// show two pages in WebKitGTK in two windows, the bank page in a large window and a second
// page in an 800 x 580 window beside it. Without a second address the second window stays
// empty, as the measured program's does when its window has no page.
//
// usage: bench_bare_two_windows BANK_URL [SECOND_URL]
// Prints "second window: page loaded URL" (or "second window: no page") on standard output.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED)
    return;
  std::printf("second window: page loaded %s\n", webkit_web_view_get_uri(view));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    g_printerr("usage: %s BANK_URL [SECOND_URL]\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 1024);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);

  GtkWidget* second = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(second), 800, 580);
  gtk_window_set_transient_for(GTK_WINDOW(second), GTK_WINDOW(window));
  gtk_window_set_position(GTK_WINDOW(second), GTK_WIN_POS_CENTER_ON_PARENT);
  if (argc == 3) {
    GtkWidget* second_view = webkit_web_view_new();
    g_signal_connect(second_view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
    gtk_container_add(GTK_CONTAINER(second), second_view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(second_view), argv[2]);
  } else {
    std::printf("second window: no page\n");
    std::fflush(stdout);
  }
  gtk_widget_show_all(second);
  gtk_main();
  return 0;
}
