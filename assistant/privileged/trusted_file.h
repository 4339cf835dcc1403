// Files the privileged helper may trust: only root can have written them.
//
// A trusted file is named by an absolute path without "." or ".." steps and without
// symbolic links anywhere along it. The folders are opened one after the other from "/"
// (each relative to the one before, never following a link) and each must belong to root
// and be writable by nobody else; the file is then opened with O_NOFOLLOW and checked on
// that descriptor: a regular file of root's that neither its group nor others may write.
// What is checked is therefore what is read, whatever happens to the names meanwhile.
#pragma once

#include <string>

#include "assistant/privileged/unique_fd.h"

namespace privileged {

// Opens path for reading when it and every folder above it are root's and writable by
// nobody else; an invalid descriptor with `why` set otherwise.
UniqueFd OpenTrustedFile(const std::string& path, std::string& why);

// The same checks for a program: answers whether path may be started as root.
bool IsTrustedProgram(const std::string& path, std::string& why);

// Opens the folder at path for reading, root's with mode 0700, when every folder above it
// is root's and writable by nobody else; folders that are missing are made (those above
// 0755). An invalid descriptor with `why` set otherwise.
UniqueFd OpenPrivateFolder(const std::string& path, std::string& why);

}  // namespace privileged
