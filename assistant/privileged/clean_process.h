// Starting a tool as root in a clean process.
//
// Whatever the starting process inherited from its caller (pkexec passes on umask,
// resource limits, blocked and ignored signals and the working folder), the tool gets:
// umask 022, the system's default resource limits (those of process 1), an empty signal
// mask and the default disposition of every signal, only descriptors 0 to 2 (standard
// input /dev/null, standard output and standard error the write end of a new pipe), a
// fixed environment, "/" as its working folder, a session of its own without a
// controlling terminal, priority (nice) 0 and oom_score_adj 0. It is started without a
// shell; where one of these cannot be given, it is not started.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "assistant/privileged/unique_fd.h"

namespace privileged {

// Starts program with args (argv[0] is program). 0 with pid and out (the read end of the
// tool's output) set, or the errno of the failed start.
int StartTool(const std::string& program,
              const std::vector<std::string>& args,
              pid_t& pid,
              UniqueFd& out);

// Gives the calling process the system's default resource limits (needs root to raise a
// hard limit).
void ApplySystemLimits();

}  // namespace privileged
