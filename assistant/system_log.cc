#include "assistant/system_log.h"

#include <syslog.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

struct Observer {
  std::mutex lock;
  std::function<void(const std::string&)> function;
};

Observer& TheObserver() {
  static Observer observer;
  return observer;
}

}  // namespace

void AssistantLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string line(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0)
    std::vsnprintf(line.data(), line.size() + 1, format, args);
  va_end(args);

  // Without a system log socket every syslog call would try to connect again; a machine
  // without one (a bare container) gets no system log lines.
  static const bool has_system_log = ::access("/dev/log", W_OK) == 0;
  if (has_system_log)
    syslog(LOG_USER | LOG_NOTICE, "Velmora: %s", line.c_str());
  Observer& observer = TheObserver();
  std::lock_guard<std::mutex> hold(observer.lock);
  if (observer.function)
    observer.function(line);
}

void SetAssistantLogObserver(std::function<void(const std::string&)> observer) {
  Observer& held = TheObserver();
  std::lock_guard<std::mutex> hold(held.lock);
  held.function = std::move(observer);
}
