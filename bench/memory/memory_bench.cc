// Memory after start-up: the proportional set size (PSS, from /proc/PID/smaps_rollup) of
// a program's whole process tree, the UI process and every web, network and other process
// it started, once the bank page and the second window's page have loaded and the program
// has settled for a moment. Velmora against a bare GTK + WebKitGTK program that opens the
// same two pages in two windows, alternated; PSS shares the pages of shared libraries
// between the processes that map them, so the sum is the tree's fair share of memory.
//
// usage: memory_bench --demobank PATH --velmora PATH --bare PATH [--runs N] [--settle-ms N]
// Last line: "ratio memory: X", X = Velmora's median / the bare program's median.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/process_tree.h"
#include "bench/support/two_window_start.h"

int main(int argc, char** argv) {
  std::string demobank, velmora, bare;
  int runs = 5;
  int settle_ms = 1500;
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
    else if (opt == "--settle-ms")
      settle_ms = std::max(0, std::atoi(argv[i + 1]));
  }
  if (demobank.empty() || velmora.empty() || bare.empty()) {
    std::fprintf(stderr,
                 "usage: memory_bench --demobank PATH --velmora PATH --bare PATH [--runs N] "
                 "[--settle-ms N]\n");
    return 2;
  }

  bench::DemoBank bank(demobank);
  if (bank.base().empty()) {
    std::fprintf(stderr, "memory: the demo bank did not start\n");
    return 1;
  }
  bench::VelmoraOrBare programs(bank, velmora, bare);

  // One run: start, wait for both pages, settle, add up the tree's PSS (MB).
  auto measure = [&](bool is_velmora, size_t& processes) -> double {
    bench::Started started;
    programs.Start(is_velmora, started);
    if (started.ms < 0)
      return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
    long kb = 0;
    const auto tree = bench::ProcessTree(started.pid);
    for (pid_t pid : tree)
      kb += bench::PssKb(pid);
    processes = tree.size();
    return kb / 1024.0;
  };

  std::vector<double> velmora_mb, bare_mb;
  for (int i = -1; i < runs; ++i) {
    const bool velmora_first = i % 2 != 0;
    for (int k = 0; k < 2; ++k) {
      const bool is_velmora = (k == 0) == velmora_first;
      size_t processes = 0;
      const double mb = measure(is_velmora, processes);
      if (mb < 0) {
        std::fprintf(stderr, "memory: %s never finished loading its pages\n",
                     is_velmora ? "Velmora" : "the bare program");
        return 1;
      }
      if (i >= 0) {
        (is_velmora ? velmora_mb : bare_mb).push_back(mb);
        std::printf("run %2d %-8s %7.1f MB in %zu processes\n", i + 1,
                    is_velmora ? "velmora" : "bare", mb, processes);
        std::fflush(stdout);
      }
    }
  }

  const double mv = bench::Median(velmora_mb);
  const double mb = bench::Median(bare_mb);
  std::printf("median velmora %.1f MB, bare %.1f MB (%d runs each)\n", mv, mb, runs);
  std::printf("ratio memory: %.3f\n", mv / mb);
  return 0;
}
