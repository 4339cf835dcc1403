#include "shell/view_controller.h"

#include <cstdio>

#include "assistant/settings_snapshot.h"

std::optional<std::string> ViewController::getdbcef() {
  return ::getdbcef();
}

void ViewController::checkUpdateNow() {
  // The self-update lives with the assistant; until it is wired in, the request is only
  // traced.
  std::printf("checkUpdateNow\n");
  std::fflush(stdout);
}
