// What the process messages of one page may hold while the browser process has not yet
// handled them. A page that sends faster than the browser process handles its messages
// would otherwise pile them up in the browser process without bound.
#pragma once

#include <cstddef>

#include "include/cef_command_line.h"

namespace engine {

// The web process's switch that sets the limit in bytes, and the limit without it.
inline constexpr char kMaxPendingMessageBytesSwitch[] = "max-pending-message-bytes";
inline constexpr size_t kDefaultMaxPendingMessageBytes = size_t{16} << 20;

// The limit from a command line: the switch's value when it is a positive whole number,
// else the default.
size_t MaxPendingMessageBytes(CefRefPtr<CefCommandLine> command_line);

class MessageBudget {
 public:
  explicit MessageBudget(size_t limit) : limit_(limit) {}

  // Counts a message of `bytes` as pending and answers true, or answers false when it
  // would take the pending bytes beyond the limit. A message goes whatever its size when
  // nothing is pending, so no single message waits for ever.
  bool Reserve(size_t bytes);
  // The browser process has handled a message of `bytes`.
  void Release(size_t bytes);

  size_t pending() const { return pending_; }
  size_t limit() const { return limit_; }

 private:
  size_t limit_;
  size_t pending_ = 0;
};

}  // namespace engine
