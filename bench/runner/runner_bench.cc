// The privileged runner over a tool's output — one callback per 1,024-byte block, each
// evaluated in a web view on the main thread while the install thread waits — against the
// same number of bare script evaluations on the same web view. Both end with one round
// trip, so every evaluation has reached the page. Rounds alternate; medians per size.
//
// usage: runner_bench STAND_IN ROUNDS BYTES...   (needs a display)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "assistant/auther.h"
#include "assistant/script_sink.h"

namespace {

using Clock = std::chrono::steady_clock;
const char kScript[] = "window.n = (window.n || 0) + 1;";

class WebViewSink : public ScriptSink {
 public:
  explicit WebViewSink(WebKitWebView* view) : view_(view) {}
  void Perform(const std::string& script) override {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }

 private:
  WebKitWebView* view_;
};

// One evaluation that waits for its answer: the page has run everything sent before.
void RoundTrip(WebKitWebView* view) {
  bool done = false;
  webkit_web_view_evaluate_javascript(
      view, "window.n", -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value)
          g_object_unref(value);
        *static_cast<bool*>(data) = true;
      },
      &done);
  while (!done)
    g_main_context_iteration(nullptr, TRUE);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: runner_bench STAND_IN ROUNDS BYTES...\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  const int rounds = std::atoi(argv[2]);
  char tmpl[] = "/tmp/velmora-bench-runner-XXXXXX";
  const std::string work = mkdtemp(tmpl);
  const std::string tool = work + "/installer";
  std::filesystem::copy_file(argv[1], tool);

  GtkWidget* window = gtk_offscreen_window_new();
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  bool loaded = false;
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED)
                       *static_cast<bool*>(data) = true;
                   }),
                   &loaded);
  webkit_web_view_load_html(view, "<html><body>assistant</body></html>", "http://127.0.0.1/");
  while (!loaded)
    g_main_context_iteration(nullptr, TRUE);
  auto sink = std::make_shared<WebViewSink>(view);
  auther->Set_jsStr(sink);

  double ratio = 0;
  for (int s = 3; s < argc; ++s) {
    const long long bytes = std::atoll(argv[s]);
    const long long blocks = (bytes + 1023) / 1024;
    std::ofstream(tool + ".bytes") << bytes;
    std::vector<double> ours, bare;
    for (int r = -1; r < rounds; ++r) {
      std::filesystem::remove(tool + ".log");
      auto start = Clock::now();
      std::atomic<bool> finished{false};
      std::thread worker([&] {
        auther->executeCommandSynced(tool, nullptr, kScript);
        finished = true;
        g_main_context_wakeup(nullptr);
      });
      while (!finished)
        g_main_context_iteration(nullptr, TRUE);
      worker.join();
      RoundTrip(view);
      const double t1 = std::chrono::duration<double>(Clock::now() - start).count();

      start = Clock::now();
      for (long long i = 0; i < blocks; ++i)
        sink->Perform(kScript);
      RoundTrip(view);
      const double t2 = std::chrono::duration<double>(Clock::now() - start).count();
      if (r >= 0) {
        ours.push_back(t1);
        bare.push_back(t2);
      }
    }
    ratio = Median(ours) / Median(bare);
    std::printf(
        "%lld bytes (%lld callbacks): runner %.2f ms, bare evaluations %.2f ms, ratio %.3f\n",
        bytes, blocks, Median(ours) * 1e3, Median(bare) * 1e3, ratio);
  }
  std::filesystem::remove_all(work);
  std::printf("ratio runner: %.3f\n", ratio);
  return 0;
}
