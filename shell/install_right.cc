#include "shell/install_right.h"

#include <cstdio>

// Package installs are not built yet, so no right is asked for.
bool fetchRight() {
  std::printf("fetchRight: package installs are not built yet; no administrator right asked\n");
  std::fflush(stdout);
  return false;
}
