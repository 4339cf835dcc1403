// A stand-in for the package installer in tests and benchmarks.
//
// Invoked as PATH [args...]: appends one line "<pid>\t<arg1>\t<arg2>..." to PATH.log,
// and for an argument after "--install" one line "<pid>\t<path>\t<MD5 of its bytes>" to
// PATH.packages (the MD5 empty when it cannot be read); writes the process state it was
// started in to PATH.state (see below); then writes N bytes to standard output, N read
// from the file PATH.bytes (0 when it is absent), and ends with the exit status in the file
// PATH.status (0 when it is absent). Configuration lives in files beside the tool because
// the privileged helper starts tools with a fixed environment.
//
// PATH.state: "Umask", "SigBlk", "SigIgn" and "SigCgt" lines of /proc/self/status,
// "cwd\t<working folder>", "fd\t<n>\t<target>" per open descriptor, "env\t<entry>" per
// environment entry, "session\t<pid> <process group> <session> <tty_nr> <nice>" from
// /proc/self/stat, "oom_score_adj\t<value>", then the text of /proc/self/limits.
#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string FileMd5(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return "";
  const std::string bytes = ReadAll(path);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned i = 0; i < size; ++i) {
    std::snprintf(two, sizeof(two), "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

std::string Link(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof(target) - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

std::string ProcessState() {
  std::string state;
  std::istringstream status(ReadAll("/proc/self/status"));
  std::string line;
  while (std::getline(status, line)) {
    for (const char* key : {"Umask:", "SigBlk:", "SigIgn:", "SigCgt:"})
      if (line.rfind(key, 0) == 0)
        state += line + "\n";
  }
  state += "cwd\t" + Link("/proc/self/cwd") + "\n";
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds) {
    while (const dirent* entry = ::readdir(fds)) {
      const std::string name = entry->d_name;
      if (name == "." || name == ".." || std::stoi(name) == ::dirfd(fds))
        continue;
      state += "fd\t" + name + "\t" + Link("/proc/self/fd/" + name) + "\n";
    }
    ::closedir(fds);
  }
  for (char** entry = environ; *entry; ++entry)
    state += std::string("env\t") + *entry + "\n";
  // Fields 1, 5, 6, 7 and 19 of the stat line; the name (field 2) ends at the last ')'.
  const std::string stat = ReadAll("/proc/self/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field[17];
  for (auto& f : field)
    fields >> f;
  state += "session\t" + std::to_string(::getpid()) + " " + field[2] + " " + field[3] + " " +
           field[4] + " " + field[16] + "\n";
  std::string oom = ReadAll("/proc/self/oom_score_adj");
  state += "oom_score_adj\t" + oom.substr(0, oom.find('\n')) + "\n";
  return state + ReadAll("/proc/self/limits");
}

void Append(const std::string& path, const std::string& line) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = argv[0];
  const std::string state = ProcessState();
  const std::string pid = std::to_string(::getpid());
  std::string line = pid;
  for (int i = 1; i < argc; ++i) {
    line += std::string("\t") + argv[i];
    if (std::string(argv[i - 1]) == "--install")
      Append(self + ".packages", pid + "\t" + argv[i] + "\t" + FileMd5(argv[i]) + "\n");
  }
  Append(self + ".log", line + "\n");
  std::ofstream(self + ".state", std::ios::trunc) << state;
  long long count = 0;
  std::ifstream(self + ".bytes") >> count;
  static char block[65536];
  for (auto& c : block)
    c = 'x';
  while (count > 0) {
    const size_t n =
        count < static_cast<long long>(sizeof(block)) ? static_cast<size_t>(count) : sizeof(block);
    const ssize_t written = ::write(1, block, n);
    if (written <= 0)
      return 1;
    count -= written;
  }
  int status = 0;
  std::ifstream(self + ".status") >> status;
  return status;
}
