/*
 * Gathers a log message's text in a stream and writes it to stderr when the message object is
 * destroyed. A fatal message then ends the process.
 */
#include "include/base/cef_logging.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cef_logging {
namespace {

// Atomic, so the level can be changed while other threads are logging.
std::atomic<int> g_min_level{LOGSEVERITY_INFO};

const char* SeverityName(LogSeverity s) {
  switch (s) {
    case LOGSEVERITY_VERBOSE: return "VERBOSE";
    case LOGSEVERITY_INFO: return "INFO";
    case LOGSEVERITY_WARNING: return "WARNING";
    case LOGSEVERITY_ERROR: return "ERROR";
    case LOGSEVERITY_FATAL: return "FATAL";
  }
  return "UNKNOWN";
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

void SetMinLogLevel(LogSeverity severity) { g_min_level = severity; }
LogSeverity GetMinLogLevel() { return static_cast<LogSeverity>(g_min_level.load()); }

LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : file_(file), line_(line), severity_(severity) {}

// A failed check is fatal, so the destructor of this object aborts. The trailing space separates
// text streamed in afterwards.
LogMessage::LogMessage(const char* file, int line, std::string_view failed_condition)
    : file_(file), line_(line), severity_(LOGSEVERITY_FATAL) {
  stream_ << "Check failed: " << failed_condition << ". ";
}

LogMessage::~LogMessage() {
  // Fatal messages are written even if the minimum level is set above them.
  if (severity_ >= GetMinLogLevel() || severity_ == LOGSEVERITY_FATAL) {
    std::string text = stream_.str();
    // Trailing blanks and newlines go, as the format adds its own newline.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
      text.pop_back();
    std::fprintf(stderr, "[%s:%s(%d)] %s\n", SeverityName(severity_), BaseName(file_), line_,
                 text.c_str());
    // Has to come before abort, which need not flush streams.
    std::fflush(stderr);
  }
  if (severity_ == LOGSEVERITY_FATAL)
    std::abort();
}

}  // namespace cef_logging
