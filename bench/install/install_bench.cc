// "fix_sys" of one package from the demo bank (download, digest check, installer through
// the runner) against the same work done by plain tools: curl to a file, md5sum, then the
// same stand-in installer. Rounds alternate the two; medians per size. The package streams
// to its file, so the peak memory of the installs (measured from a reset of the process's
// high-water mark, after the bench has made its own copy of the package) is shown beside.
//
// usage: install_bench DEMOBANK STAND_IN ROUNDS SIZE...
#include <fcntl.h>
#include <glib.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "assistant/component_install.h"
#include "assistant/script_sink.h"
#include "tools/demobank/package_bytes.h"

namespace {

using Clock = std::chrono::steady_clock;

class CountingSink : public ScriptSink {
 public:
  void Perform(const std::string&) override { ++count; }
  int count = 0;
};

std::string Md5(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned i = 0; i < size; ++i) {
    std::snprintf(two, sizeof(two), "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

// Runs argv to its end with standard output to `out` ("" = /dev/null); false on failure.
bool Run(const std::vector<std::string>& argv, const std::string& out = "") {
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd =
        ::open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Resets the process's resident-memory high-water mark (Linux: "5" to clear_refs).
void ResetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The resident-memory high-water mark since the last reset, in MB.
double PeakMemoryMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0)
      return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: install_bench DEMOBANK STAND_IN ROUNDS SIZE...\n");
    return 2;
  }
  const std::string demobank = argv[1];
  const int rounds = std::atoi(argv[3]);
  char tmpl[] = "/tmp/velmora-bench-install-XXXXXX";
  const std::string work = mkdtemp(tmpl);
  const std::string res = work + "/res/";
  std::filesystem::create_directories(res);
  const std::string tool = work + "/installer";
  std::filesystem::copy_file(argv[2], tool);
  std::ofstream(tool + ".bytes") << 1000;
  const std::string settings = work + "/velmora.conf";
  std::ofstream(settings) << "installer_tool = " << tool << "\n";
  setenv("VELMORA_RESOURCES", res.c_str(), 1);
  setenv("VELMORA_SETTINGS", settings.c_str(), 1);

  // The demo bank.
  const std::string url_file = work + "/url";
  const pid_t bank = fork();
  if (bank == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(demobank.c_str(), demobank.c_str(), "--url-file", url_file.c_str(), nullptr);
    _exit(127);
  }
  std::string base;
  for (int i = 0; i < 500 && base.empty(); ++i) {
    std::ifstream in(url_file);
    std::getline(in, base);
    if (base.empty())
      g_usleep(10000);
  }
  const std::string curl = "/usr/bin/curl", md5sum = "/usr/bin/md5sum";

  std::vector<std::pair<size_t, double>> ratios;
  for (int s = 4; s < argc; ++s) {
    const size_t size = std::strtoull(argv[s], nullptr, 10);
    const std::string url =
        base + "Assistant_Manage_Interface_Tarnis/packages/bench.deb?size=" + std::to_string(size);
    const std::string md5 = Md5(demobank::PackageBytes("bench.deb", size));
    std::ofstream(res + "getXML4.txt")
        << "<config><item type=\"bench\"><installer local=\"" << url << "\" md5=\"" << md5
        << "\">bench.deb</installer></item></config>";
    std::vector<double> ours, plain;
    ResetPeakMemory();
    for (int r = -1; r < rounds; ++r) {  // round -1 warms up
      std::filesystem::remove(res + "bench.deb");
      auto page = std::make_shared<CountingSink>();
      auto assistant = std::make_shared<CountingSink>();
      auto start = Clock::now();
      FixSys("bench", "0", false, page, assistant);
      while (assistant->count == 0)
        g_main_context_iteration(nullptr, TRUE);
      const double t1 = std::chrono::duration<double>(Clock::now() - start).count();

      const std::string file = work + "/plain.deb";
      start = Clock::now();
      const bool ok = Run({curl, "-s", "-f", "-o", file, url}) &&
                      Run({md5sum, file}, work + "/sum") &&
                      Run({tool, "-pkg", file, "-target", "LocalSystem"});
      const double t2 = std::chrono::duration<double>(Clock::now() - start).count();
      if (!ok) {
        std::fprintf(stderr, "install bench: the plain tools failed\n");
        return 1;
      }
      if (r >= 0) {
        ours.push_back(t1);
        plain.push_back(t2);
      }
    }
    const double ratio = Median(ours) / Median(plain);
    std::printf(
        "size %zu bytes: velmora %.2f ms, curl+md5sum+tool %.2f ms, ratio %.3f, peak memory "
        "during the installs %.1f MB\n",
        size, Median(ours) * 1e3, Median(plain) * 1e3, ratio, PeakMemoryMB());
    ratios.emplace_back(size, ratio);
  }
  kill(bank, SIGTERM);
  waitpid(bank, nullptr, 0);
  std::filesystem::remove_all(work);
  std::printf("ratio install: %.3f\n", ratios.back().second);
  return 0;
}
