// "fix_sys" of one package from the demo bank (download, digest check, installer through
// the runner) against a plain program doing the same work with the same libraries: libsoup
// streams the package into a file while OpenSSL's MD5 is updated as the bytes arrive, then
// the same stand-in installer runs with its output read. curl + md5sum + the tool, the
// earlier baseline, is printed beside. Each run is a process of its own (this program
// started again with --one), so that its peak memory is its own; the three alternate in
// every round, the order turning each round, and the medians are compared per size.
//
// usage: install_bench DEMOBANK STAND_IN ROUNDS SIZE...
//        install_bench --one velmora|plain|curl URL MD5 WORK   (one run; prints seconds)
#include <fcntl.h>
#include <glib.h>
#include <libsoup/soup.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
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

std::string Hex(const unsigned char* digest, unsigned size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

std::string Md5(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
  return Hex(digest, size);
}

// Runs argv to its end with standard output to `out` ("" = a pipe that is read to its
// end, as the assistant reads the installer's output); false on failure.
bool Run(const std::vector<std::string>& argv, const std::string& out = "") {
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipe_fds[2] = {-1, -1};
  if (out.empty() && pipe2(pipe_fds, O_CLOEXEC) != 0)
    return false;
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd =
        out.empty() ? pipe_fds[1] : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    execv(args[0], args.data());
    _exit(127);
  }
  if (out.empty()) {
    ::close(pipe_fds[1]);
    char buffer[64 * 1024];
    while (::read(pipe_fds[0], buffer, sizeof(buffer)) > 0) {
    }
    ::close(pipe_fds[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The plain program: the package streamed to `file` with its MD5 updated on the way, then
// the tool when the digest matches.
bool PlainInstall(const std::string& url,
                  const std::string& md5,
                  const std::string& file,
                  const std::string& tool) {
  SoupSession* session = soup_session_new();
  SoupMessage* message = soup_message_new(SOUP_METHOD_GET, url.c_str());
  GInputStream* stream = soup_session_send(session, message, nullptr, nullptr);
  bool ok = stream && soup_message_get_status(message) == SOUP_STATUS_OK;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ok = ok && fd >= 0 && EVP_DigestInit_ex2(ctx, EVP_md5(), nullptr) == 1;
  std::vector<char> buffer(64 * 1024);
  while (ok) {
    const gssize got = g_input_stream_read(stream, buffer.data(), buffer.size(), nullptr, nullptr);
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    EVP_DigestUpdate(ctx, buffer.data(), static_cast<size_t>(got));
    ok = ::write(fd, buffer.data(), static_cast<size_t>(got)) == got;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  ok = ok && EVP_DigestFinal_ex(ctx, digest, &size) == 1 && Hex(digest, size) == md5;
  EVP_MD_CTX_free(ctx);
  if (fd >= 0)
    ok = ::close(fd) == 0 && ok;
  if (stream)
    g_object_unref(stream);
  g_object_unref(message);
  g_object_unref(session);
  return ok && Run({tool, "--install", file});
}

// One run in this process; prints its seconds.
int RunOne(const std::string& mode,
           const std::string& url,
           const std::string& md5,
           const std::string& work) {
  const std::string tool = work + "/installer";
  const auto start = Clock::now();
  bool ok = true;
  if (mode == "velmora") {
    auto page = std::make_shared<CountingSink>();
    auto assistant = std::make_shared<CountingSink>();
    FixSys("bench", "0", false, page, assistant);
    while (assistant->count == 0)
      g_main_context_iteration(nullptr, TRUE);
  } else if (mode == "plain") {
    ok = PlainInstall(url, md5, work + "/plain.deb", tool);
  } else {
    const std::string file = work + "/curl.deb";
    ok = Run({"/usr/bin/curl", "-s", "-f", "-o", file, url}, "/dev/null") &&
         Run({"/usr/bin/md5sum", file}, work + "/sum") && Run({tool, "--install", file});
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!ok)
    return 1;
  std::printf("%.9f\n", seconds);
  return 0;
}

struct Result {
  double seconds = 0;
  double peak_mb = 0;
};

// Starts this program with --one MODE and reads its time and peak memory.
bool Child(const std::string& self,
           const std::string& mode,
           const std::string& url,
           const std::string& md5,
           const std::string& work,
           Result& result) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return false;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    execl(self.c_str(), self.c_str(), "--one", mode.c_str(), url.c_str(), md5.c_str(), work.c_str(),
          nullptr);
    _exit(127);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof(buffer))) > 0;)
    text.append(buffer, static_cast<size_t>(got));
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
    return false;
  result.seconds = std::strtod(text.c_str(), nullptr);
  result.peak_mb = usage.ru_maxrss / 1024.0;
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--one") == 0)
    return RunOne(argv[2], argv[3], argv[4], argv[5]);
  if (argc < 5) {
    std::fprintf(stderr, "usage: install_bench DEMOBANK STAND_IN ROUNDS SIZE...\n");
    return 2;
  }
  const std::string self = std::filesystem::canonical("/proc/self/exe");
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

  const char* modes[] = {"velmora", "plain", "curl"};
  double worst = 0, worst_memory = 0;
  bool failed = base.empty();
  for (int s = 4; s < argc && !failed; ++s) {
    const size_t size = std::strtoull(argv[s], nullptr, 10);
    const std::string url =
        base + "Assistant_Manage_Interface_Tarnis/packages/bench.deb?size=" + std::to_string(size);
    const std::string md5 = Md5(demobank::PackageBytes("bench.deb", size));
    std::ofstream(res + "getXML4.txt")
        << "<config><item type=\"bench\"><installer local=\"" << url << "\" md5=\"" << md5
        << "\">bench.deb</installer></item></config>";
    std::vector<double> seconds[3], peak[3];
    for (int r = -1; r < rounds && !failed; ++r) {  // round -1 warms up
      for (int k = 0; k < 3 && !failed; ++k) {
        const int m = (r & 1) ? 2 - k : k;  // the order turns every round
        std::filesystem::remove(res + "bench.deb");
        Result result;
        if (!Child(self, modes[m], url, md5, work, result)) {
          std::fprintf(stderr, "install bench: the %s run failed\n", modes[m]);
          failed = true;
        } else if (r >= 0) {
          seconds[m].push_back(result.seconds);
          peak[m].push_back(result.peak_mb);
        }
      }
    }
    if (failed)
      break;
    const double ratio = Median(seconds[0]) / Median(seconds[1]);
    const double memory = Median(peak[0]) / Median(peak[1]);
    std::printf(
        "size %zu bytes: velmora %.2f ms, plain libsoup stream + MD5 + tool %.2f ms (ratio "
        "%.3f), curl+md5sum+tool %.2f ms (ratio %.3f); peak memory velmora %.1f MB, plain "
        "%.1f MB (ratio %.3f)\n",
        size, Median(seconds[0]) * 1e3, Median(seconds[1]) * 1e3, ratio, Median(seconds[2]) * 1e3,
        Median(seconds[0]) / Median(seconds[2]), Median(peak[0]), Median(peak[1]), memory);
    worst = std::max(worst, ratio);
    worst_memory = std::max(worst_memory, memory);
  }
  kill(bank, SIGTERM);
  waitpid(bank, nullptr, 0);
  std::filesystem::remove_all(work);
  if (failed)
    return 1;
  std::printf("peak memory ratio (worst size): %.3f\n", worst_memory);
  std::printf("ratio install: %.3f\n", worst);
  return 0;
}
