// What a tool started as root must find: the state the stand-in installer writes to
// PATH.state, checked against the clean process the runner promises.
#pragma once

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace admin_test {

struct LimitLine {
  std::string name;
  unsigned long long soft = 0, hard = 0;
  bool operator==(const LimitLine&) const = default;
};

// The lines of a /proc/PID/limits text ("unlimited" read as the largest value).
inline std::vector<LimitLine> ParseLimits(const std::string& text) {
  std::vector<LimitLine> lines;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // the heading
  const auto number = [](const std::string& field) {
    return field == "unlimited" ? ~0ull : std::stoull(field);
  };
  while (std::getline(in, line)) {
    if (line.size() < 47)
      continue;
    std::istringstream fields(line.substr(26));
    std::string soft, hard;
    fields >> soft >> hard;
    lines.push_back({line.substr(0, 26), number(soft), number(hard)});
  }
  return lines;
}

// The limits a clean tool must have: those of process 1, except that where root may not
// raise a hard limit (no CAP_SYS_RESOURCE in the bounding set, as in some containers)
// they stop at the hard limits this process has.
inline std::vector<LimitLine> ExpectedToolLimits() {
  std::ifstream status_file("/proc/self/status");
  std::string line;
  bool can_raise = true;
  while (std::getline(status_file, line)) {
    if (line.rfind("CapBnd:", 0) == 0)
      can_raise = (std::stoull(line.substr(8), nullptr, 16) >> 24) & 1;
  }
  std::ifstream system_file("/proc/1/limits"), own_file("/proc/self/limits");
  std::stringstream system_text, own_text;
  system_text << system_file.rdbuf();
  own_text << own_file.rdbuf();
  auto expected = ParseLimits(system_text.str());
  const auto own = ParseLimits(own_text.str());
  for (size_t i = 0; !can_raise && i < expected.size() && i < own.size(); ++i) {
    expected[i].hard = std::min(expected[i].hard, own[i].hard);
    expected[i].soft = std::min(expected[i].soft, expected[i].hard);
  }
  return expected;
}

// The problems found in a stand-in's state text; empty when the process was clean.
inline std::vector<std::string> StateFaults(const std::string& state) {
  std::vector<std::string> faults;
  const auto expect = [&](bool ok, const std::string& what) {
    if (!ok)
      faults.push_back(what);
  };
  std::istringstream in(state);
  std::string line, limits;
  std::vector<std::string> fds, env;
  bool in_limits = false, session_seen = false, oom_seen = false;
  while (std::getline(in, line)) {
    if (in_limits || line.rfind("Limit", 0) == 0) {
      in_limits = true;
      limits += line + "\n";
    } else if (line.rfind("Umask:", 0) == 0) {
      expect(line == "Umask:\t0022", "umask: " + line);
    } else if (line.rfind("Sig", 0) == 0) {
      expect(line.substr(line.find('\t') + 1) == "0000000000000000", "signals: " + line);
    } else if (line.rfind("cwd\t", 0) == 0) {
      expect(line == "cwd\t/", "working folder: " + line);
    } else if (line.rfind("fd\t", 0) == 0) {
      fds.push_back(line.substr(3));
    } else if (line.rfind("env\t", 0) == 0) {
      env.push_back(line.substr(4));
    } else if (line.rfind("session\t", 0) == 0) {
      // A session and process group of its own, no terminal, priority 0.
      std::istringstream fields(line.substr(8));
      std::string pid, group, session, tty, nice;
      fields >> pid >> group >> session >> tty >> nice;
      session_seen = true;
      expect(group == pid && session == pid, "session and group: " + line);
      expect(tty == "0", "controlling terminal: " + tty);
      expect(nice == "0", "priority: " + nice);
    } else if (line.rfind("oom_score_adj\t", 0) == 0) {
      oom_seen = true;
      expect(line == "oom_score_adj\t0", line);
    }
  }
  expect(session_seen && oom_seen, "no session or oom_score_adj line");
  expect(fds.size() == 3, "descriptors open: " + std::to_string(fds.size()));
  for (const std::string& fd : fds) {
    const std::string number = fd.substr(0, fd.find('\t'));
    const std::string target = fd.substr(fd.find('\t') + 1);
    if (number == "0")
      expect(target == "/dev/null", "standard input: " + target);
    else
      expect((number == "1" || number == "2") && target.rfind("pipe:", 0) == 0, "descriptor " + fd);
  }
  expect(env == std::vector<std::string>{"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:"
                                         "/sbin:/bin",
                                         "LANG=C.UTF-8"},
         "environment of " + std::to_string(env.size()) + " entries");
  expect(ParseLimits(limits) == ExpectedToolLimits(),
         "limits differ from the system's:\n" + limits);
  return faults;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace admin_test
