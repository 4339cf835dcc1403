// The assistant's log: one line to the system log (the journal) and to standard error.
#pragma once

#include <string_view>

void AssistantLog(std::string_view line);
