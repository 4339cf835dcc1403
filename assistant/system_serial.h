// The machine's serial number as the platform's firmware gives it.
//
// The design reads the registry root's "IOPlatformSerialNumber". On Linux the firmware's
// serial is the DMI product serial that the kernel exports as
// /sys/class/dmi/id/product_serial, the same source as getmbsn (device_info.h); the kernel
// lets only root read it.
#pragma once

#include <string>

// The DMI product serial, blanks around it trimmed; "" when it cannot be read (no DMI
// table, as on many virtual machines and non-x86 boards, or not root).
std::string GetSystemSN();
