/*
 * Reads process details from /proc: the descendants of a process, its share of memory and its
 * short name. The tree comes from one pass that files each process under its parent, followed by a
 * walk down from the root. Nothing is cached, and a process may exit between two reads, so an
 * unreadable entry is skipped or gives an empty or zero result.
 */
#include "bench/support/process_tree.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace bench {

namespace {

// The parent of every process now running.
std::multimap<pid_t, pid_t> ChildrenByParent() {
  std::multimap<pid_t, pid_t> children;
  DIR* proc = opendir("/proc");
  if (!proc)
    return children;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Entries such as "self" stop strtol at a letter; only names made wholly of digits are
    // processes.
    if (*end || pid <= 0)
      continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
      continue;
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
      continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    if (rest >> state >> ppid)
      children.emplace(ppid, static_cast<pid_t>(pid));
  }
  closedir(proc);
  return children;
}

}  // namespace

std::vector<pid_t> ProcessTree(pid_t root) {
  const auto children = ChildrenByParent();
  std::vector<pid_t> tree{root};
  // The list grows while it is walked, so it is indexed: push_back may move the elements and would
  // invalidate an iterator. Root 10 with children 11 and 12, and 13 under 11, gives 10, 11, 12,
  // 13.
  for (size_t i = 0; i < tree.size(); ++i) {
    auto [first, last] = children.equal_range(tree[i]);
    for (auto it = first; it != last; ++it)
      tree.push_back(it->second);
  }
  return tree;
}

long PssKb(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  std::string unit;
  while (rollup >> key) {
    if (key == "Pss:") {
      rollup >> value;
      return value;
    }
    std::string rest;
    std::getline(rollup, rest);
  }
  return 0;
}

std::string ProcessName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace bench
