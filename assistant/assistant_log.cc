/*
 * Writes a line to syslog and stderr, copied first because "%s" needs a terminated string.
 */
#include "assistant/assistant_log.h"

#include <syslog.h>

#include <cstdio>
#include <string>

void AssistantLog(std::string_view line) {
  const std::string text(line);
  syslog(LOG_USER | LOG_NOTICE, "Velmora assistant: %s", text.c_str());
  std::fprintf(stderr, "Velmora assistant: %s\n", text.c_str());
}
