// Watching for USB keys being plugged in.
//
// A USBNotifier watches for USB devices with one vendor id and one product id through a
// udev monitor whose socket is a source on the main loop (the thread-default main context
// of the thread that starts it). Every arrival, and every matching device already present
// when the watch starts, is written to standard output as "Device added." and has the
// watcher's page run "get_usb()". Unplugging is not reported to the page.
#pragma once

#include <glib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "assistant/script_sink.h"
#include "assistant/udev_handles.h"

class USBNotifier {
 public:
  USBNotifier() = default;
  ~USBNotifier();
  USBNotifier(const USBNotifier&) = delete;
  USBNotifier& operator=(const USBNotifier&) = delete;

  // The ids to watch; a watcher already running keeps the ids it started with. The low 32
  // bits of each are compared with the device's idProduct and idVendor.
  void setPidVid(int64_t pid, int64_t vid);

  // Starts the watch once; later calls do nothing.
  void getAndRegNotify();
  bool running() const { return source_ != nullptr; }

  // The page that is told of arrivals; none: arrivals are only logged.
  void setVc(std::weak_ptr<ScriptSink> vc) { vc_ = std::move(vc); }
  const std::weak_ptr<ScriptSink>& vc() const { return vc_; }

 private:
  static gboolean OnMonitorReadable(gint fd, GIOCondition condition, gpointer self);
  void DeviceAdded(udev_device* device);
  bool Matches(udev_device* device) const;

  int64_t _pid = 0;
  int64_t _vid = 0;
  int64_t watched_pid_ = 0;  // the ids the running watch started with
  int64_t watched_vid_ = 0;
  std::weak_ptr<ScriptSink> vc_;
  UdevPtr udev_;
  UdevMonitorPtr monitor_;
  GSource* source_ = nullptr;
};

// What a removal handler reports for a watched device that went away: "Device removed.\n"
// and "privateDataRef->deviceName: " on standard error, then `alert` with the title
// "info", the message "Device plug off" and the button "OK" (when given). No watcher
// registers it.
void DeviceNotification(
    const std::string& device_name,
    const std::function<void(const char* title, const char* message, const char* button)>& alert);

// "lisener_key": creates the three process-wide watchers when they do not exist yet
// (usbnot: product 0x54A3, vendor 0x163C; FT: 0x0713, 0x096E; HDZB: 0x6004, 0x1677), makes
// `page` the page they report to, sets their ids and starts them.
void ListenKey(std::weak_ptr<ScriptSink> page);
