// Logging and contract checks of the engine layer.
//
// LOG(severity) << ... writes one line to standard error. CHECK(condition) stops the
// process with "Check failed: <condition>." when the condition is false; DCHECK is the
// same check (contract checks stay on in every build).
#pragma once

#include <sstream>
#include <string_view>

namespace cef_logging {

enum LogSeverity { LOGSEVERITY_VERBOSE = -1, LOGSEVERITY_INFO = 0, LOGSEVERITY_WARNING = 1,
                   LOGSEVERITY_ERROR = 2, LOGSEVERITY_FATAL = 3 };

// Collects one message and writes it when destroyed; a fatal message then aborts.
class LogMessage {
 public:
  LogMessage(const char* file, int line, LogSeverity severity);
  // A failed check: the message starts with "Check failed: <condition>. ".
  LogMessage(const char* file, int line, std::string_view failed_condition);
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  [[gnu::cold]] ~LogMessage();

  std::ostream& stream() { return stream_; }

 private:
  const char* file_;
  int line_;
  LogSeverity severity_;
  std::ostringstream stream_;
};

// Lets a conditional expression swallow the stream in LOG_IF / CHECK.
struct LogMessageVoidify {
  void operator&(std::ostream&) {}
};

// Messages below this severity are dropped. Default: INFO.
void SetMinLogLevel(LogSeverity severity);
LogSeverity GetMinLogLevel();

}  // namespace cef_logging

#define LOG(severity)                                                               \
  ::cef_logging::LogMessage(__FILE__, __LINE__, ::cef_logging::LOGSEVERITY_##severity) \
      .stream()

#define LOG_IF(severity, condition) \
  !(condition) ? (void)0 : ::cef_logging::LogMessageVoidify() & LOG(severity)

#define CHECK(condition)                                                   \
  (condition) ? (void)0                                                    \
              : ::cef_logging::LogMessageVoidify() &                       \
                    ::cef_logging::LogMessage(__FILE__, __LINE__, #condition).stream()

#define DCHECK(condition) CHECK(condition)
#define NOTREACHED() CHECK(false)
