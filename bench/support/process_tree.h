// Memory of a process and every process below it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

// The process and all its descendants, the process first.
std::vector<pid_t> ProcessTree(pid_t root);

// Proportional set size in kB of one process (from /proc/PID/smaps_rollup); 0 when it
// cannot be read.
long PssKb(pid_t pid);

// The process's short name (/proc/PID/comm: "WebKitNetworkPr", "WebKitWebProces"...);
// empty when it cannot be read.
std::string ProcessName(pid_t pid);

}  // namespace bench
