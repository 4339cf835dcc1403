// A stand-in for the package installer in tests and benchmarks.
//
// Invoked as PATH [args...]: appends one line "<pid>\t<arg1>\t<arg2>..." to PATH.log,
// then writes N bytes to standard output, N read from the file PATH.bytes (0 when it is
// absent). Configuration lives in files beside the tool because the privileged helper
// starts tools with a fixed environment.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const std::string self = argv[0];
  std::string line = std::to_string(::getpid());
  for (int i = 1; i < argc; ++i)
    line += std::string("\t") + argv[i];
  line += "\n";
  const int log = ::open((self + ".log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log >= 0) {
    (void)!::write(log, line.data(), line.size());
    ::close(log);
  }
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
  return 0;
}
