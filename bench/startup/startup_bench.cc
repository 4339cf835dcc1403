// Start-up time: from process start until the demo bank's login page has loaded in the
// main window and the assistant window's page has loaded beside it, for Velmora and for a
// bare GTK + WebKitGTK program that opens the same two pages in two windows, alternated.
//
// The login page reports its "load" event to the demo bank; Velmora prints "assistant
// window: page loaded ADDRESS" when the assistant window's page has loaded (or "assistant
// window: no page" when that window has none), and the bare program prints the same for
// its second window. The bare program is given the page Velmora's assistant window
// showed in the warm-up run, so both always load the same two pages.
//
// usage: startup_bench --demobank PATH --velmora PATH --bare PATH [--runs N]
// Last line: "ratio startup: X", X = Velmora's median / the bare program's median.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/two_window_start.h"

int main(int argc, char** argv) {
  std::string demobank, velmora, bare;
  int runs = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--demobank")
      demobank = argv[i + 1];
    else if (opt == "--velmora")
      velmora = argv[i + 1];
    else if (opt == "--bare")
      bare = argv[i + 1];
    else if (opt == "--runs")
      runs = std::max(1, std::atoi(argv[i + 1]));
  }
  if (demobank.empty() || velmora.empty() || bare.empty()) {
    std::fprintf(stderr,
                 "usage: startup_bench --demobank PATH --velmora PATH --bare PATH [--runs N]\n");
    return 2;
  }

  bench::DemoBank bank(demobank);
  if (bank.base().empty()) {
    std::fprintf(stderr, "startup: the demo bank did not start\n");
    return 1;
  }
  bench::VelmoraOrBare programs(bank, velmora, bare);

  auto measure = [&](bool is_velmora) -> double {
    bench::Started started;
    programs.Start(is_velmora, started);
    return started.ms;
  };

  std::vector<double> times_velmora, times_bare;
  // The first pair (Velmora first, to learn its assistant page) warms the disk and font
  // caches; it is not counted.
  for (int i = -1; i < runs; ++i) {
    const bool velmora_first = i % 2 != 0;
    for (int k = 0; k < 2; ++k) {
      const bool is_velmora = (k == 0) == velmora_first;
      const double ms = measure(is_velmora);
      if (ms < 0) {
        std::fprintf(stderr, "startup: %s never finished loading its pages\n",
                     is_velmora ? "Velmora" : "the bare program");
        return 1;
      }
      if (i >= 0) {
        (is_velmora ? times_velmora : times_bare).push_back(ms);
        std::printf("run %2d %-8s %7.1f ms\n", i + 1, is_velmora ? "velmora" : "bare", ms);
        std::fflush(stdout);
      }
    }
  }

  const double mv = bench::Median(times_velmora);
  const double mb = bench::Median(times_bare);
  std::printf("median velmora %.1f ms, bare %.1f ms (%d runs each)\n", mv, mb, runs);
  std::printf("ratio startup: %.3f\n", mv / mb);
  return 0;
}
