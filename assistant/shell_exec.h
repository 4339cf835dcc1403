// Runs a shell command line and collects what it prints.
//
// The command line is given to /bin/sh as it stands: quoting, pipes and redirections are
// the shell's. Running a command line is this function's whole purpose, so it must never
// be handed text that comes from a page, a server or any other outside source.
#pragma once

#include <string>
#include <vector>

// Runs `command` with "/bin/sh -c", reading its standard output (its standard error goes
// where the program's goes) until the output ends, then waits for the shell to exit.
// Each line is read up to 1023 bytes at a time, so a longer line arrives as several
// entries (a line of exactly 1023 bytes is one entry: its line feed alone is not another);
// a trailing line feed is removed from each. The entries are appended to `lines`.
// Returns the number of entries read, or -1 when the command could not be started: the
// shell could not be started, or it reported that it could not run the command (exit
// status 126, not executable, or 127, not found).
int myexec(const std::string& command, std::vector<std::string>& lines);
