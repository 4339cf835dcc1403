// Facts about the machine the assistant runs on, as the device reports and the page's
// "getmacos" and "GetUserAgent" commands give them. Every function reads afresh and never
// fails loudly: what cannot be read comes back empty (or partly empty).
#pragma once

#include <optional>
#include <string>
#include <vector>

// "Vendor[<vendor id>-<leaf 1 EDX>]:ID[<leaf 1 EAX>-<leaf 3 EDX>-<leaf 3 ECX>]", each number
// as eight upper-case hexadecimal digits, from the processor's CPUID instruction.
std::string GetCPUID();
// Leaf 1's EDX and EAX and, when leaf 3's ECX or EDX is not zero, leaf 3's EDX and ECX, as
// "%08X" each.
std::string getcpuidlikewmi();

// The machine's disks as "/dev/disk0" to "/dev/disk19" number them: the block devices of
// whole disks that sit on hardware (loop, RAM, device-mapper and other virtual disks left
// out), ordered by the length of their kernel name and then by the name (sda, sdb, …, sdz,
// sdaa, nvme0n1, …). The kernel names, at most 20.
std::vector<std::string> MachineDisks();

// The serial of disk 0: the first serial found on the disk or its ancestors (the udev
// property ID_SERIAL_SHORT of the disk, else a "serial" or SCSI unit-serial attribute of the
// disk or its parents), even an empty one; nullopt when none has one or there is no disk.
std::optional<std::string> GetHDSN();

// Disk 0's serial (as GetHDSN) and the slots' serials (as getharddisksn) from one walk over
// the disks.
struct DiskSerials {
  std::optional<std::string> first;
  std::string all;
};
DiskSerials ReadDiskSerials();

// The serials of the 20 disk slots, each the first non-empty serial found as above, joined
// without separator; missing disks add nothing.
std::string getharddisksn();

// The IPv4 list ("a.b.c.d" joined by ",") and the hardware address list
// ("xx-xx-xx-xx-xx-xx" joined by ";") of the interfaces that are up, are not loopback and
// carry an IPv4 address, in ascending byte order of the interface names; an interface
// without a six-byte hardware address adds an empty entry (nothing while the list is still
// empty). Each interface counts once: a labelled address ("en0:1") belongs to its interface
// ("en0"), and of several IPv4 addresses of one interface the last listed is given.
struct InterfaceLists {
  std::string ipv4;
  std::string mac;
};
InterfaceLists ReadInterfaceLists();
// The same from a given list of interface addresses (getifaddrs's form).
struct ifaddrs;
InterfaceLists InterfaceListsOf(const ifaddrs* list);
std::string GetOnlyIPList();
std::string GetNicInfo();

// SHA-1 (40 lower-case hexadecimal digits) of the hardware address list followed by disk
// 0's serial and the CPU id; the list alone when disk 0 has no serial; "" when that input
// is empty.
std::string MachineId(const std::string& nic_list,
                      const std::optional<std::string>& disk_serial,
                      const std::string& cpu_id);
std::string getuuid();

// The platform serial number from DMI (readable by root only); "" when unreadable.
std::string getmbsn();

// Seconds since 1970, in decimal.
std::string getidenry();

// The version of the system's web engine (WebKitGTK), "major.minor.micro"; "" when it
// cannot be loaded.
std::string GetUserAgent();

// The system version "major.minor.patch" from os-release's VERSION_ID (missing numbers are
// 0, so a missing file gives "0.0.0"); GetMacosby_ the same with "_" for ".".
std::string GetMacos();
std::string GetMacosby_();
// The same from an os-release file's text (for tests).
std::string SystemVersionFromOsRelease(const std::string& os_release);

// The computer's name as the desktop shows it: the pretty host name (PRETTY_HOSTNAME in
// /etc/machine-info), else the host name.
std::string ComputerName();
