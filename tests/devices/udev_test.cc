// Disk serials and USB arrivals through libudev, on devices that umockdev makes up: the
// program runs itself again under umockdev's preload library, so nothing here depends on
// this machine's hardware.
#include <glib.h>
#include <umockdev.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assistant/device_info.h"
#include "assistant/usb_watcher.h"
#include "gtest/gtest.h"
#include "tests/config/recording_sink.h"

namespace {

// Puts made-up disks and USB devices into a umockdev test bed and checks which serials and key
// reports come out of them. Each UdevTest has a test bed and a main context of its own, and events
// arrive only while RunUntil or Settle turns that context. The watcher tests hand a RecordingSink
// to the watcher as its page and read the scripts it collected. All of this needs the preload
// library, so main restarts the program with it before any test runs.
struct GFreeDeleter {
  void operator()(gchar* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<gchar, GFreeDeleter>;

class UdevTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testbed_ = umockdev_testbed_new();
    ASSERT_NE(testbed_, nullptr);
    context_ = g_main_context_new();
    // Sources that attach to the thread's default context land in this one, the only one RunUntil
    // iterates. The push must come before a test starts a watcher, and TearDown must pop it on the
    // same thread.
    g_main_context_push_thread_default(context_);
  }
  void TearDown() override {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
    g_object_unref(testbed_);
  }

  // Adds a device; attributes and properties as name, value pairs.
  std::string Add(const char* subsystem,
                  const std::string& name,
                  const std::string& parent,
                  const std::vector<std::string>& attributes,
                  const std::vector<std::string>& properties) {
    // The array only borrows the strings' characters, which live in the caller's vectors until the
    // call is over. umockdev finds the end of each array by its null entry.
    std::vector<const gchar*> attrs;
    for (const auto& a : attributes)
      attrs.push_back(a.c_str());
    attrs.push_back(nullptr);
    std::vector<const gchar*> props;
    for (const auto& p : properties)
      props.push_back(p.c_str());
    props.push_back(nullptr);
    // The returned path is allocated for the caller, hence the owning pointer. Tests pass the copy
    // returned below as the parent of further devices or as the target of events.
    GString_ path(umockdev_testbed_add_devicev(
        testbed_, subsystem, name.c_str(), parent.empty() ? nullptr : parent.c_str(),
        const_cast<gchar**>(attrs.data()), const_cast<gchar**>(props.data())));
    EXPECT_NE(path, nullptr) << name;
    return path ? path.get() : "";
  }
  std::string AddUsb(const std::string& name, const char* vid, const char* pid) {
    return Add("usb", name, "", {"idVendor", vid, "idProduct", pid, "product", "Key " + name},
               {"DEVTYPE", "usb_device"});
  }

  // Runs the main context until `done` holds or two seconds have passed.
  template <typename Done>
  bool RunUntil(Done done, gint64 usec = 2 * G_USEC_PER_SEC) {
    const gint64 end = g_get_monotonic_time() + usec;
    // The iteration does not block, so the time limit is checked even when no event comes; the
    // sleep keeps the loop from using a whole processor.
    while (!done() && g_get_monotonic_time() < end)
      g_main_context_iteration(context_, FALSE), g_usleep(1000);
    return done();
  }
  // Runs the main context for a while, for events that must not come.
  void Settle() {
    // The condition never holds, so this always takes the full half second.
    RunUntil([] { return false; }, G_USEC_PER_SEC / 2);
  }

  UMockdevTestbed* testbed_ = nullptr;
  GMainContext* context_ = nullptr;
};

TEST_F(UdevTest, DisksInSlotOrderWithTheirSerials) {
  const std::string host = Add("scsi", "host0", "", {}, {});
  // sda: the serial on its SCSI unit (unit serial page); sdb: the udev property; sdc: none;
  // nvme0n1: "serial" on its controller, space-padded.
  const std::string unit_a = Add("scsi", "0:0:0:0", host, {}, {"DEVTYPE", "scsi_device"});
  // The length is given because the data starts with a zero byte, where a plain C string would
  // end: 4 bytes of header and 8 of text, with its two blanks, make 12.
  const std::string vpd("\x00\x80\x00\x08WD-123  ", 12);
  umockdev_testbed_set_attribute_binary(testbed_, unit_a.c_str(), "vpd_pg80",
                                        reinterpret_cast<guint8*>(const_cast<char*>(vpd.data())),
                                        vpd.size());
  const std::string sda = Add("block", "sda", unit_a, {"size", "100"}, {"DEVTYPE", "disk"});
  // A partition is no disk: its "PART" must not turn up in the joined serials below.
  Add("block", "sda1", sda, {"serial", "PART"}, {"DEVTYPE", "partition"});
  const std::string unit_b = Add("scsi", "0:0:1:0", host, {}, {"DEVTYPE", "scsi_device"});
  Add("block", "sdb", unit_b, {}, {"DEVTYPE", "disk", "ID_SERIAL_SHORT", "SERIAL-B"});
  const std::string unit_c = Add("scsi", "0:0:2:0", host, {}, {"DEVTYPE", "scsi_device"});
  Add("block", "sdc", unit_c, {}, {"DEVTYPE", "disk"});
  const std::string nvme = Add("nvme", "nvme0", "", {"serial", "  S4EWNX0  "}, {});
  Add("block", "nvme0n1", nvme, {}, {"DEVTYPE", "disk"});
  // Virtual disks take no slot, nor does a disk that sits on no device.
  Add("block", "virtual/block/loop0", "", {"serial", "LOOP"}, {"DEVTYPE", "disk"});
  Add("block", "sdd", "", {"serial", "LOOSE"}, {"DEVTYPE", "disk"});

  EXPECT_EQ(MachineDisks(), (std::vector<std::string>{"sda", "sdb", "sdc", "nvme0n1"}));
  // Only the first slot counts here, and the padding is gone. getharddisksn joins all slots
  // without a separator, and sdc adds nothing: "WD-123" + "SERIAL-B" + "S4EWNX0".
  EXPECT_EQ(GetHDSN(), std::optional<std::string>("WD-123"));
  EXPECT_EQ(getharddisksn(), "WD-123SERIAL-BS4EWNX0");
}

TEST_F(UdevTest, NoDisksNoSerials) {
  EXPECT_TRUE(MachineDisks().empty());
  EXPECT_EQ(GetHDSN(), std::nullopt);
  EXPECT_EQ(getharddisksn(), "");
}

// GetHDSN does not move on to the next disk: sda has no serial, so there is no answer although sdb
// has "B". getharddisksn passes over sda and gives "B".
TEST_F(UdevTest, FirstDiskWithoutSerial) {
  const std::string unit = Add("scsi", "0:0:0:0", "", {}, {"DEVTYPE", "scsi_device"});
  Add("block", "sda", unit, {}, {"DEVTYPE", "disk"});
  const std::string unit_b = Add("scsi", "0:0:1:0", "", {}, {"DEVTYPE", "scsi_device"});
  Add("block", "sdb", unit_b, {}, {"DEVTYPE", "disk", "ID_SERIAL_SHORT", "B"});
  EXPECT_EQ(GetHDSN(), std::nullopt);
  EXPECT_EQ(getharddisksn(), "B");
}

TEST_F(UdevTest, TwentyDiskSlotsAtMost) {
  const std::string unit = Add("scsi", "0:0:0:0", "", {}, {"DEVTYPE", "scsi_device"});
  std::string expected;
  for (int i = 0; i < 22; ++i) {
    // 22 disks run from sda to sdv, so one letter is enough. The expected text joins "0" to "19";
    // disks 20 and 21 find no slot.
    const std::string name = std::string("sd") + static_cast<char>('a' + i);
    Add("block", name, unit, {}, {"DEVTYPE", "disk", "ID_SERIAL_SHORT", std::to_string(i)});
    if (i < 20)
      expected += std::to_string(i);
  }
  EXPECT_EQ(MachineDisks().size(), 20u);
  EXPECT_EQ(getharddisksn(), expected);
}

TEST_F(UdevTest, WatcherReportsPresentAndArrivingKeys) {
  AddUsb("present", "096e", "0713");
  AddUsb("other-product", "096e", "0714");
  auto page = std::make_shared<RecordingSink>();
  USBNotifier watcher;
  watcher.setVc(page);
  // The product id comes first and the vendor id second, the other way round from AddUsb.
  watcher.setPidVid(0x0713, 0x096E);
  testing::internal::CaptureStdout();
  watcher.getAndRegNotify();
  EXPECT_TRUE(watcher.running());
  EXPECT_EQ(page->scripts, std::vector<std::string>{"get_usb()"});  // the key already present

  // Started once; ids set after the start change nothing.
  watcher.getAndRegNotify();
  watcher.setPidVid(0x0001, 0x0001);
  const std::string arriving = AddUsb("arriving", "096e", "0713");  // the test bed sends "add"
  EXPECT_TRUE(RunUntil([&] { return page->scripts.size() == 2; }));

  // None of these may add a third script: a key with another product id, then a change and a
  // removal of the matching key.
  AddUsb("stranger", "096e", "0714");
  umockdev_testbed_uevent(testbed_, arriving.c_str(), "change");
  umockdev_testbed_uevent(testbed_, arriving.c_str(), "remove");
  umockdev_testbed_remove_device(testbed_, arriving.c_str());
  Settle();
  EXPECT_EQ(page->scripts, (std::vector<std::string>{"get_usb()", "get_usb()"}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Device added.\nDevice added.\n");
}

TEST_F(UdevTest, WatcherWithoutPageOnlyLogs) {
  AddUsb("present", "1677", "6004");
  auto page = std::make_shared<RecordingSink>();
  USBNotifier watcher;
  watcher.setVc(page);
  page.reset();  // the page went away
  watcher.setPidVid(0x6004, 0x1677);
  testing::internal::CaptureStdout();
  watcher.getAndRegNotify();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Device added.\n");
}

// Three of the four devices match. "swapped" has the ids of "usbnot" exchanged and must not count,
// and the second ListenKey must not report the present keys again, which would make six scripts.
TEST_F(UdevTest, ListenKeyWatchesTheThreeKeyFamilies) {
  AddUsb("hdzb", "1677", "6004");
  AddUsb("ft", "096e", "0713");
  AddUsb("usbnot", "163c", "54a3");
  AddUsb("swapped", "54a3", "163c");
  auto page = std::make_shared<RecordingSink>();
  testing::internal::CaptureStdout();
  ListenKey(page);
  ListenKey(page);  // the watchers exist and run already
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(page->scripts.size(), 3u);
}

TEST(DeviceNotificationTest, ReportsTheRemoval) {
  std::vector<std::string> alert;
  testing::internal::CaptureStderr();
  DeviceNotification("Key A", [&](const char* title, const char* message, const char* button) {
    alert = {title, message, button};
  });
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Device removed.\nprivateDataRef->deviceName: Key A\n");
  EXPECT_EQ(alert, (std::vector<std::string>{"info", "Device plug off", "OK"}));
}

}  // namespace

int main(int argc, char** argv) {
  // libudev must see umockdev's test bed: run again with the preload library.
  const char* preload = std::getenv("LD_PRELOAD");
  // This check ends the restarts: the second run finds the library's name in the variable and goes
  // on to the tests.
  if (!preload || !std::strstr(preload, "libumockdev-preload")) {
    std::string value = "libumockdev-preload.so.0";
    if (preload && *preload)
      value += std::string(":") + preload;
    // The dynamic loader reads LD_PRELOAD only when a program starts, so setting it is not enough
    // without the execv. Libraries already listed there stay, after umockdev's.
    setenv("LD_PRELOAD", value.c_str(), 1);
    // Returns only on failure. argv goes on untouched, as InitGoogleTest has not yet removed its
    // flags, so a test filter still holds in the second run.
    execv("/proc/self/exe", argv);
    std::perror("execv");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
