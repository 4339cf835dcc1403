// A small in-process notification centre: observers register a handler under a name, and
// posting that name calls every handler registered for it, in the order they registered,
// on the posting thread, before the post returns.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class NotificationCenter {
 public:
  using Handler = std::function<void()>;

  // The program's one default centre.
  static NotificationCenter& defaultCenter();

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // Registers `handler` for `name` on behalf of `observer` (any address that identifies it).
  void addObserver(const void* observer, std::string name, Handler handler);
  // Removes every registration of `observer`. A handler may remove observers, itself
  // included, while a post is under way: a removed handler that has not run yet is skipped.
  void removeObserver(const void* observer);

  void postNotificationName(std::string_view name);

 private:
  struct Entry {
    const void* observer;
    std::string name;
    Handler handler;
    unsigned long serial;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  unsigned long next_serial_ = 0;
};
