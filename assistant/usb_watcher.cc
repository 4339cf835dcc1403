/*
 * Three process-wide watchers turn the arrival of a USB key into a script call on the page.
 * ListenKey gives each one its page and ids, then starts it. From there, devices reach Matches
 * along two paths, a one-time scan at the start and the udev monitor's events on the main loop,
 * and those that pass go on to DeviceAdded. The page is held weakly, so a watcher can outlive it.
 */
#include "assistant/usb_watcher.h"

#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

std::unique_ptr<USBNotifier> usbnot;
std::unique_ptr<USBNotifier> FT;
std::unique_ptr<USBNotifier> HDZB;

// A sysfs id attribute ("096e") as a number; -1 when absent or not hexadecimal.
int64_t IdAttribute(udev_device* device, const char* name) {
  const char* text = udev_device_get_sysattr_value(device, name);
  if (!text || !*text)
    return -1;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 16);
  // Trailing newlines and spaces are allowed: "096e\n" gives 2414, while "09zz" stops at 'z' and
  // gives -1.
  while (end && (*end == '\n' || *end == ' '))
    ++end;
  return end && *end == '\0' ? static_cast<int64_t>(value) : -1;
}

}  // namespace

USBNotifier::~USBNotifier() {
  if (source_) {
    // Destroying the source stops callbacks that carry this object's pointer; the unref then drops
    // the reference kept since its creation.
    g_source_destroy(source_);
    g_source_unref(source_);
  }
}

void USBNotifier::setPidVid(int64_t pid, int64_t vid) {
  _pid = pid;
  _vid = vid;
}

bool USBNotifier::Matches(udev_device* device) const {
  const char* devtype = udev_device_get_devtype(device);
  // The scan at the start filters by subsystem only, so it also yields the interfaces of a device,
  // which are turned away here.
  if (!devtype || std::string_view(devtype) != "usb_device")
    return false;
  return IdAttribute(device, "idVendor") == static_cast<int32_t>(watched_vid_) &&
         IdAttribute(device, "idProduct") == static_cast<int32_t>(watched_pid_);
}

void USBNotifier::getAndRegNotify() {
  if (source_)
    return;
  watched_pid_ = _pid;
  watched_vid_ = _vid;
  // source_ is still null on the failure paths below, so a later call tries again from here.
  udev_.reset(udev_new());
  if (!udev_)
    return;
  monitor_.reset(udev_monitor_new_from_netlink(udev_.get(), "udev"));
  if (!monitor_ ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "usb", "usb_device") < 0 ||
      udev_monitor_enable_receiving(monitor_.get()) < 0) {
    std::fputs("IOServiceMatching returned NULL.\n", stderr);
    monitor_.reset();
    return;
  }
  source_ = g_unix_fd_source_new(udev_monitor_get_fd(monitor_.get()), G_IO_IN);
  g_source_set_callback(source_, G_SOURCE_FUNC(&USBNotifier::OnMonitorReadable), this, nullptr);
  // The monitor is already receiving before the scan below, so a key plugged in between the two is
  // not missed.
  g_source_attach(source_, g_main_context_get_thread_default());

  // Devices already plugged in count as arrivals.
  UdevEnumeratePtr enumerate(udev_enumerate_new(udev_.get()));
  if (!enumerate)
    return;
  udev_enumerate_add_match_subsystem(enumerate.get(), "usb");
  udev_enumerate_scan_devices(enumerate.get());
  for (udev_list_entry* entry = udev_enumerate_get_list_entry(enumerate.get()); entry;
       entry = udev_list_entry_get_next(entry)) {
    UdevDevicePtr device(
        udev_device_new_from_syspath(udev_.get(), udev_list_entry_get_name(entry)));
    if (device && Matches(device.get()))
      DeviceAdded(device.get());
  }
}

gboolean USBNotifier::OnMonitorReadable(gint, GIOCondition, gpointer self) {
  auto* watcher = static_cast<USBNotifier*>(self);
  UdevDevicePtr device(udev_monitor_receive_device(watcher->monitor_.get()));
  if (!device)
    return G_SOURCE_CONTINUE;
  const char* action = udev_device_get_action(device.get());
  if (action && std::string_view(action) == "add" && watcher->Matches(device.get()))
    watcher->DeviceAdded(device.get());
  // Removing the source here would end the watch for good, since source_ would stay set and
  // getAndRegNotify would return early.
  return G_SOURCE_CONTINUE;
}

void USBNotifier::DeviceAdded(udev_device* device) {
  std::fputs("Device added.\n", stdout);
  std::fflush(stdout);
  const char* product = udev_device_get_sysattr_value(device, "product");
  std::fprintf(stderr, "deviceName: %s\n", product ? product : "");
  if (auto page = vc_.lock())
    page->Perform("get_usb()");
}

void DeviceNotification(
    const std::string& device_name,
    const std::function<void(const char* title, const char* message, const char* button)>& alert) {
  std::fputs("Device removed.\n", stderr);
  std::fprintf(stderr, "privateDataRef->deviceName: %s\n", device_name.c_str());
  if (alert)
    alert("info", "Device plug off", "OK");
}

void ListenKey(std::weak_ptr<ScriptSink> page) {
  // The reference member lets the loop below fill the global pointer itself.
  struct Watch {
    std::unique_ptr<USBNotifier>& watcher;
    int64_t pid;
    int64_t vid;
  };
  for (const Watch& watch :
       {Watch{usbnot, 0x54A3, 0x163C}, Watch{FT, 0x0713, 0x096E}, Watch{HDZB, 0x6004, 0x1677}}) {
    if (!watch.watcher)
      watch.watcher = std::make_unique<USBNotifier>();
    // Page and ids come before the start, because getAndRegNotify copies the ids and reports
    // devices already present before it returns. On a repeated call only the page changes for a
    // running watcher.
    watch.watcher->setVc(page);
    watch.watcher->setPidVid(watch.pid, watch.vid);
    watch.watcher->getAndRegNotify();
  }
}
