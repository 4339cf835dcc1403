#include "base/notification_center.h"

#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

void NotificationCenter::addObserver(const void* observer, std::string name, Handler handler) {
  std::lock_guard lock(mutex_);
  entries_.push_back({observer, std::move(name), std::move(handler), next_serial_++});
}

void NotificationCenter::removeObserver(const void* observer) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [observer](const Entry& e) { return e.observer == observer; });
}

void NotificationCenter::postNotificationName(std::string_view name) {
  std::vector<unsigned long> serials;
  {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
      if (e.name == name)
        serials.push_back(e.serial);
  }
  // Each handler is looked up again before it runs, so one removed meanwhile is skipped;
  // handlers run without the lock, so they may post, add or remove.
  for (unsigned long serial : serials) {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      auto it = std::find_if(entries_.begin(), entries_.end(),
                             [serial](const Entry& e) { return e.serial == serial; });
      if (it == entries_.end())
        continue;
      handler = it->handler;
    }
    handler();
  }
}
