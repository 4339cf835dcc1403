// The page-load trace lines that timing tools read: one line per finished load of every web
// view of a window, and one line for a window without a page.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "shell/page_load_trace.h"

namespace {

// Loads a page twice in a real web view and compares the captured standard output with the exact
// trace lines. Loading is asynchronous, so RunUntil turns the GLib main loop by hand until a
// condition holds, and returns false once the limit has passed.
bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    // Dispatches what is ready without blocking, so the deadline is still checked when no event
    // comes.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(PageLoadTraceTest, ReportsEachFinishedLoadOfANestedViewAndWindowsWithout) {
  // Without a display gtk_init_check returns false, where gtk_init would end the process.
  if (!gtk_init_check(nullptr, nullptr))
    GTEST_SKIP() << "no display (run under xvfb-run)";
  GtkWidget* empty = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(empty), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* overlay = gtk_overlay_new();
  GtkWidget* view = webkit_web_view_new();
  // The view sits two containers deep, overlay inside box, so a look at the window's direct child
  // would miss it.
  gtk_container_add(GTK_CONTAINER(overlay), view);
  gtk_box_pack_start(GTK_BOX(box), overlay, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);

  // Capture starts before tracing because the line for the empty window is expected ahead of the
  // page's lines.
  testing::internal::CaptureStdout();
  TracePageLoads(empty, "empty window");
  TracePageLoads(window, "page window");
  int finished = 0;
  // Connected after TracePageLoads: handlers of a signal run in connection order, so one connected
  // there has run before the count rises.
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, int* n) {
                     if (e == WEBKIT_LOAD_FINISHED)
                       ++*n;
                   }),
                   &finished);
  const std::string page = "data:text/html,<p>one</p>";
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page.c_str());
  // The reload waits for the first load to finish, so that it cannot cut that load short.
  const bool first = RunUntil([&] { return finished == 1; }, std::chrono::seconds(60));
  webkit_web_view_reload(WEBKIT_WEB_VIEW(view));
  const bool second = RunUntil([&] { return finished == 2; }, std::chrono::seconds(60));
  // Ends the capture before the assertion, so a timeout still restores standard output and shows
  // what was printed.
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(first && second) << out;
  EXPECT_EQ(out, "empty window: no page\npage window: page loaded " + page +
                     "\npage window: page loaded " + page + "\n");
  gtk_widget_destroy(window);
  gtk_widget_destroy(empty);
}

}  // namespace
