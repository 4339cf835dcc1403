// usage: filecheck_bench [ROUNDS [FILE_SIZE...]]
//
// Times CheckComponent over a configuration listing 200 files against the same check
// written plainly in one process: the configuration read with libxml2, each listed file
// stat'ed, opened and digested with OpenSSL's MD5 (fetched once, one context, one buffer)
// and compared. md5sum over the same files, which starts a process per check, is printed
// beside for reference. The three alternate in every round, the order turning each round
// (the files stay in the page cache for all), at three file sizes; the headline is the
// worst size's ratio against the plain check.
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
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

// The plain check: every <file> of the <item type="safe"> entries; "0" intact, "1" a file
// missing, "2" a file differs (the first problem decides).
std::string PlainCheck(const std::string& config_path,
                       EVP_MD* md,
                       EVP_MD_CTX* ctx,
                       std::vector<unsigned char>& buffer) {
  std::string status = "0";
  xmlDoc* doc = xmlReadFile(config_path.c_str(), nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc)
    return status;
  const xmlNode* root = xmlDocGetRootElement(doc);
  for (const xmlNode* item = root ? root->children : nullptr; item; item = item->next) {
    if (item->type != XML_ELEMENT_NODE || xmlStrcmp(item->name, BAD_CAST "item") != 0)
      continue;
    xmlChar* type = xmlGetProp(item, BAD_CAST "type");
    const bool wanted = type && xmlStrcmp(type, BAD_CAST "safe") == 0;
    xmlFree(type);
    if (!wanted)
      continue;
    for (const xmlNode* file = item->children; file; file = file->next) {
      if (file->type != XML_ELEMENT_NODE || xmlStrcmp(file->name, BAD_CAST "file") != 0)
        continue;
      xmlChar* path = xmlGetProp(file, BAD_CAST "local");
      xmlChar* listed = xmlGetProp(file, BAD_CAST "md5");
      struct stat st;
      std::string hex;
      const char* p = reinterpret_cast<const char*>(path);
      if (!p || ::stat(p, &st) != 0) {
        if (status == "0")
          status = "1";
      } else {
        const int fd = S_ISREG(st.st_mode) ? ::open(p, O_RDONLY | O_CLOEXEC) : -1;
        if (fd >= 0 && EVP_DigestInit_ex2(ctx, md, nullptr) == 1) {
          ssize_t got;
          while ((got = ::read(fd, buffer.data(), buffer.size())) > 0)
            EVP_DigestUpdate(ctx, buffer.data(), static_cast<size_t>(got));
          unsigned char digest[EVP_MAX_MD_SIZE];
          unsigned int length = 0;
          EVP_DigestFinal_ex(ctx, digest, &length);
          static constexpr char kHex[] = "0123456789abcdef";
          for (unsigned int i = 0; i < length; ++i) {
            hex += kHex[digest[i] >> 4];
            hex += kHex[digest[i] & 0x0F];
          }
        }
        if (fd >= 0)
          ::close(fd);
        if ((hex.empty() || !listed || hex != reinterpret_cast<const char*>(listed)) &&
            status == "0")
          status = "2";
      }
      xmlFree(path);
      xmlFree(listed);
    }
  }
  xmlFreeDoc(doc);
  return status;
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
  EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::vector<unsigned char> buffer(128 * 1024);
  const std::string config_path = dir + "/getXML4.txt";
  if (PlainCheck(config_path, md, ctx, buffer) != "0") {
    std::fprintf(stderr, "filecheck: the plain check failed\n");
    std::exit(1);
  }
  std::vector<double> ours, plain, theirs;
  for (int round = 0; round < rounds; ++round) {
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
      const int which = round % 2 ? 2 - k : k;  // the order turns every round
      const auto start = Clock::now();
      if (which == 0)
        ok = CheckComponent("safe").status == "0" && ok;
      else if (which == 1)
        ok = PlainCheck(config_path, md, ctx, buffer) == "0" && ok;
      else
        ok = RunMd5sum(files) && ok;
      (which == 0 ? ours : which == 1 ? plain : theirs).push_back(Seconds(Clock::now() - start));
    }
    if (!ok)
      std::exit(1);
  }
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(md);
  const double ratio = Median(ours) / Median(plain);
  std::printf(
      "%d files of %zu KB, %.1f MB in all: check %.2f ms, plain OpenSSL check %.2f ms (ratio "
      "%.3f), md5sum %.2f ms (ratio %.3f)\n",
      kFiles, file_size / 1024, static_cast<double>(file_size * kFiles) / (1 << 20),
      Median(ours) * 1e3, Median(plain) * 1e3, ratio, Median(theirs) * 1e3,
      Median(ours) / Median(theirs));
  std::filesystem::remove_all(dir);
  return ratio;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  char pattern[] = "/tmp/velmora-filecheck-XXXXXX";
  if (!mkdtemp(pattern))
    return 1;
  const std::string dir = pattern;
  // File sizes in bytes after the rounds; 10 KB, 256 KB and 1 MB when none are given.
  std::vector<size_t> sizes;
  for (int i = 2; i < argc; ++i)
    sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty())
    sizes = {10 * 1024, 256 * 1024, 1024 * 1024};
  double worst = 0;
  for (const size_t size : sizes)
    worst = std::max(worst, Measure(dir + "/" + std::to_string(size), size, rounds));
  std::filesystem::remove_all(dir);
  std::printf("ratio filecheck: %.3f\n", worst);
  return 0;
}
