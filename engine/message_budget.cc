/*
 * Reads the limit from the command line and keeps the running count of pending bytes, which
 * Reserve raises and Release lowers.
 */
#include "engine/message_budget.h"

#include <charconv>
#include <string>

namespace engine {

size_t MaxPendingMessageBytes(CefRefPtr<CefCommandLine> command_line) {
  if (!command_line)
    return kDefaultMaxPendingMessageBytes;
  const std::string text = command_line->GetSwitchValue(kMaxPendingMessageBytesSwitch).ToString();
  size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits that fit size_t: "4096" gives 4096, while "4096k" stops at the k
  // and gives the default.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0)
    return kDefaultMaxPendingMessageBytes;
  return value;
}

bool MessageBudget::Reserve(size_t bytes) {
  // Testing bytes against limit_ first keeps the subtraction from wrapping. With limit 100 and 60
  // pending, 40 more fit and 41 do not.
  if (pending_ > 0 && (bytes > limit_ || pending_ > limit_ - bytes))
    return false;
  pending_ += bytes;
  return true;
}

void MessageBudget::Release(size_t bytes) {
  // Stops at zero, since an unsigned count would wrap to a huge value.
  pending_ -= bytes < pending_ ? bytes : pending_;
}

}  // namespace engine
