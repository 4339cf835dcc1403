// Times CheckComponent over a configuration listing 200 files against md5sum run over the
// same files, alternating the two in every round (the files stay in the page cache for
// both), at a small and a large total size. Prints the median ratio of each; the last line
// is the large one's.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "assistant/component_check.h"
#include "assistant/file_util.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFiles = 200;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

bool RunMd5sum(const std::vector<std::string>& files) {
  std::vector<char*> argv;
  std::string tool = "md5sum";
  argv.push_back(tool.data());
  for (const std::string& f : files)
    argv.push_back(const_cast<char*>(f.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "md5sum", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One size: writes the files and the configuration into `dir`, then times both sides.
double Measure(const std::string& dir, size_t file_size, int rounds) {
  std::filesystem::create_directories(dir + "/files");
  std::mt19937_64 random(42);
  std::vector<std::string> files;
  std::string config = "<?xml version=\"1.0\"?><root><item type=\"safe\" name=\"Safe\">";
  std::string bytes(file_size, '\0');
  for (int i = 0; i < kFiles; ++i) {
    for (char& c : bytes)
      c = static_cast<char>(random());
    const std::string path = dir + "/files/component" + std::to_string(i) + ".bin";
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
    files.push_back(path);
    config += "<file local=\"" + path + "\" md5=\"" + getFileMD5WithPath(path) + "\"/>";
  }
  config += "</item></root>";
  std::ofstream(dir + "/getXML4.txt") << config;
  setenv("VELMORA_RESOURCES", dir.c_str(), 1);

  if (CheckComponent("safe").status != "0" || !RunMd5sum(files)) {
    std::fprintf(stderr, "filecheck: the check or md5sum failed\n");
    std::exit(1);
  }
  std::vector<double> ours, theirs;
  for (int round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    const ComponentStatus status = CheckComponent("safe");
    ours.push_back(Seconds(Clock::now() - start));
    start = Clock::now();
    const bool ok = RunMd5sum(files);
    theirs.push_back(Seconds(Clock::now() - start));
    if (status.status != "0" || !ok)
      std::exit(1);
  }
  const double ratio = Median(ours) / Median(theirs);
  std::printf("%d files, %.1f MB in all: check %.1f ms, md5sum %.1f ms, ratio %.3f\n", kFiles,
              static_cast<double>(file_size * kFiles) / (1 << 20), Median(ours) * 1e3,
              Median(theirs) * 1e3, ratio);
  return ratio;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  char pattern[] = "/tmp/velmora-filecheck-XXXXXX";
  if (!mkdtemp(pattern))
    return 1;
  const std::string dir = pattern;
  Measure(dir + "/small", 10 * 1024, rounds);
  const double ratio = Measure(dir + "/large", 1024 * 1024, rounds);
  std::filesystem::remove_all(dir);
  std::printf("ratio filecheck: %.3f\n", ratio);
  return 0;
}
