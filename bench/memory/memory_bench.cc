// Memory after start-up: the proportional set size (PSS, from /proc/PID/smaps_rollup) of
// a program's whole process tree, the UI process and every web, network and other process
// it started, once the bank page and the second window's page have loaded and the program
// has settled for a moment. Velmora against a bare GTK + WebKitGTK program that opens the
// same two pages in two windows, alternated; PSS shares the pages of shared libraries
// between the processes that map them, so the sum is the tree's fair share of memory.
//
// usage: memory_bench --demobank PATH --velmora PATH --bare PATH [--runs N] [--settle-ms N]
// Each run also lists what every kind of process costs (PSS by process name, with the
// number of such processes), and the end gives each kind's median, so that a process one
// program runs and the other does not shows with its price.
// Last line: "ratio memory: X", X = Velmora's median / the bare program's median.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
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

  // PSS in MB and number of processes, by process name.
  struct Kind {
    double mb = 0;
    int count = 0;
  };
  using Kinds = std::map<std::string, Kind>;

  // One run: start, wait for both pages, settle, add up the tree's PSS (MB).
  auto measure = [&](bool is_velmora, size_t& processes, Kinds& kinds) -> double {
    bench::Started started;
    programs.Start(is_velmora, started);
    if (started.ms < 0)
      return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
    long kb = 0;
    const auto tree = bench::ProcessTree(started.pid);
    for (pid_t pid : tree) {
      const long pss = bench::PssKb(pid);
      kb += pss;
      Kind& kind = kinds[bench::ProcessName(pid)];
      kind.mb += pss / 1024.0;
      ++kind.count;
    }
    processes = tree.size();
    return kb / 1024.0;
  };

  std::vector<double> velmora_mb, bare_mb;
  // Per program: each process name's MB in every run, and its count in the last.
  std::map<std::string, std::vector<double>> kind_mb[2];
  std::map<std::string, int> kind_count[2];
  for (int i = -1; i < runs; ++i) {
    const bool velmora_first = i % 2 != 0;
    for (int k = 0; k < 2; ++k) {
      const bool is_velmora = (k == 0) == velmora_first;
      size_t processes = 0;
      Kinds kinds;
      const double mb = measure(is_velmora, processes, kinds);
      if (mb < 0) {
        std::fprintf(stderr, "memory: %s never finished loading its pages\n",
                     is_velmora ? "Velmora" : "the bare program");
        return 1;
      }
      if (i >= 0) {
        (is_velmora ? velmora_mb : bare_mb).push_back(mb);
        std::printf("run %2d %-8s %7.1f MB in %zu processes:", i + 1,
                    is_velmora ? "velmora" : "bare", mb, processes);
        for (const auto& [name, kind] : kinds) {
          std::printf(" %s x%d %.1f;", name.c_str(), kind.count, kind.mb);
          kind_mb[is_velmora][name].push_back(kind.mb);
          kind_count[is_velmora][name] = kind.count;
        }
        std::printf("\n");
        std::fflush(stdout);
      }
    }
  }

  const double mv = bench::Median(velmora_mb);
  const double mb = bench::Median(bare_mb);
  // A kind missing from some runs counts as 0 MB there.
  for (int v = 1; v >= 0; --v) {
    std::printf("median by process, %s:", v ? "velmora" : "bare");
    for (auto& [name, list] : kind_mb[v]) {
      list.resize(static_cast<size_t>(runs), 0.0);
      std::printf(" %s x%d %.1f MB;", name.c_str(), kind_count[v][name], bench::Median(list));
    }
    std::printf("\n");
  }
  std::printf("median velmora %.1f MB, bare %.1f MB (%d runs each)\n", mv, mb, runs);
  std::printf("ratio memory: %.3f\n", mv / mb);
  return 0;
}
