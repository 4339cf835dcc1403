// The assistant's diagnostics: one line each to the system log (syslog, the journal).
//
// Tests may watch the lines through an observer; the observer sees every line as it is
// logged, on the thread that logs it.
#pragma once

#include <functional>
#include <string>

// Formats like printf and logs the line with the "Velmora" identity.
void AssistantLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the observer (an empty function removes it).
void SetAssistantLogObserver(std::function<void(const std::string&)> observer);
