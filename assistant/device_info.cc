/*
 * Collects facts that describe the machine (processor, disks, network interfaces, system version,
 * host name) and hashes some of them into an identifier. Disk facts start from DiskDevices, which
 * fixes the order of the disks, and DiskSerial, which searches a disk and its ancestors; interface
 * facts come from one walk of the getifaddrs list in InterfaceListsOf. getuuid joins the two with
 * the processor text through MachineId, so a change in the order, separators or format of these
 * texts changes the identifier. Nothing is cached: the functions read the system again at every
 * call, and sources that cannot be read mostly give empty text.
 */
#include "assistant/device_info.h"

#include <arpa/inet.h>
#include <cpuid.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <limits.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string_view>

#include "assistant/file_util.h"
#include "assistant/udev_handles.h"

namespace {

constexpr size_t kDiskSlots = 20;

// The zero padding gives a fixed width of eight digits, so joined values keep their boundaries:
// 0x906EA becomes 000906EA. The ninth byte holds the terminator.
std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof(text), "%08X", value);
  return text;
}

std::string Trim(const std::string& text) {
  const char* space = " \t\r\n";
  const size_t begin = text.find_first_not_of(space);
  if (begin == std::string::npos)
    return {};
  return text.substr(begin, text.find_last_not_of(space) - begin + 1);
}

struct Cpuid {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};
Cpuid RunCpuid(uint32_t leaf) {
  Cpuid r;
  __cpuid(leaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

// Lets a unique_ptr own a descriptor: the number lives in a heap int, which is freed after the
// descriptor is closed.
struct FdClose {
  void operator()(int* fd) const {
    ::close(*fd);
    delete fd;
  }
};

// The first 4096 bytes of a file; "" when it cannot be read.
std::string ReadSmallFile(const std::string& path) {
  const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (raw < 0)
    return {};
  const std::unique_ptr<int, FdClose> fd(new int(raw));
  std::string text(4096, '\0');
  size_t done = 0;
  // A read may return fewer bytes than asked for, so the loop goes on until the buffer is full or
  // the file ends. A signal restarts the read; another error ends it and keeps what has arrived.
  while (done < text.size()) {
    const ssize_t got = ::read(*fd, text.data() + done, text.size() - done);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    done += static_cast<size_t>(got);
  }
  text.resize(done);
  return text;
}

// The serial of a SCSI unit from its unit-serial-number page (page 0x80): the page length
// in byte 3, the serial from byte 4.
std::string SerialFromVpdPage(const char* page, size_t size) {
  if (!page || size < 4 || static_cast<unsigned char>(page[1]) != 0x80)
    return {};
  // The length byte is capped by what was really read: a page of 12 bytes that claims 20 gives the
  // 8 characters after the header.
  const size_t length = std::min<size_t>(static_cast<unsigned char>(page[3]), size - 4);
  return Trim(std::string(page + 4, length));
}

// The first serial on the disk or its ancestors; `skip_empty` passes over empty ones.
std::optional<std::string> DiskSerial(udev_device* disk, bool skip_empty) {
  // The udev property goes first, then the walk upwards from the disk itself. With skip_empty
  // false, a serial that is present but blank ends the search with empty text, which callers can
  // tell from nullopt, the answer when no source exists at all.
  if (const char* serial = udev_device_get_property_value(disk, "ID_SERIAL_SHORT")) {
    std::string value = Trim(serial);
    if (!value.empty() || !skip_empty)
      return value;
  }
  // udev_device_get_parent returns a pointer that belongs to the child device, so dev must not be
  // released here.
  for (udev_device* dev = disk; dev; dev = udev_device_get_parent(dev)) {
    if (const char* serial = udev_device_get_sysattr_value(dev, "serial")) {
      std::string value = Trim(serial);
      if (!value.empty() || !skip_empty)
        return value;
    }
    const char* subsystem = udev_device_get_subsystem(dev);
    if (subsystem && std::string_view(subsystem) == "scsi") {
      const std::string path = std::string(udev_device_get_syspath(dev)) + "/vpd_pg80";
      // The page is binary and may hold NUL bytes, which a C string from
      // udev_device_get_sysattr_value would be cut at. An unreadable page is passed over whatever
      // skip_empty says.
      const std::string page = ReadSmallFile(path);
      if (!page.empty()) {
        std::string value = SerialFromVpdPage(page.data(), page.size());
        if (!value.empty() || !skip_empty)
          return value;
      }
    }
  }
  return std::nullopt;
}

// Shorter names sort first, so sdb comes before sdaa, where a plain text comparison would put sdaa
// ahead.
bool DiskOrder(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

struct DirClose {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Whether a device of /sys/devices has a parent device: a folder above it, below
// /sys/devices, with a "uevent" file (what libudev takes for the parent). Asking libudev
// for the parent would make a device object for every folder on the way.
bool HasParentDevice(const char* syspath) {
  constexpr std::string_view kDevices = "/sys/devices/";
  std::string folder = syspath ? syspath : "";
  if (!folder.starts_with(kDevices))
    return false;
  // The first pass strips the device's own name, so its own uevent file does not count. The prefix
  // is 13 characters long and its last slash is at index 12, so the loop ends before it would test
  // /sys/devices itself.
  for (size_t slash = folder.rfind('/'); slash != std::string::npos && slash >= kDevices.size();
       slash = folder.rfind('/')) {
    folder.resize(slash);
    if (::access((folder + "/uevent").c_str(), F_OK) == 0)
      return true;
  }
  return false;
}

// The disks of the machine, in slot order, each with its udev device. /sys/block lists the
// whole disks; those under /sys/devices/virtual (loop, RAM, device-mapper, zram) sit on no
// hardware and take no slot.
std::vector<UdevDevicePtr> DiskDevices(udev* context) {
  std::vector<UdevDevicePtr> disks;
  std::unique_ptr<DIR, DirClose> dir(opendir("/sys/block"));
  if (!dir)
    return disks;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.')
      continue;
    char target[PATH_MAX];
    const ssize_t length = readlink(("/sys/block/" + name).c_str(), target, sizeof(target) - 1);
    // readlink adds no terminator, hence the explicit length. When it fails the view is empty, and
    // the device is looked up by its name below instead.
    std::string_view link(target, length > 0 ? static_cast<size_t>(length) : 0);
    if (link.find("/virtual/") != std::string_view::npos)
      continue;
    // The link names the device's own folder ("../devices/…"), its udev path.
    UdevDevicePtr dev(
        link.starts_with("../devices/")
            ? udev_device_new_from_syspath(context, ("/sys/" + std::string(link.substr(3))).c_str())
            : udev_device_new_from_subsystem_sysname(context, "block", name.c_str()));
    if (!dev)
      continue;
    const char* devtype = udev_device_get_devtype(dev.get());
    if (!devtype || std::string_view(devtype) != "disk" ||
        !HasParentDevice(udev_device_get_syspath(dev.get())))
      continue;
    disks.push_back(std::move(dev));
  }
  // readdir promises no order, so the sort must come before the cut to kDiskSlots. Otherwise the
  // first disk, and with it the machine identifier, could vary from run to run.
  std::sort(disks.begin(), disks.end(), [](const UdevDevicePtr& a, const UdevDevicePtr& b) {
    return DiskOrder(udev_device_get_sysname(a.get()), udev_device_get_sysname(b.get()));
  });
  if (disks.size() > kDiskSlots)
    disks.resize(kDiskSlots);
  return disks;
}

std::string FormatMac(const unsigned char* bytes) {
  // Six pairs of digits, five dashes and the terminator make 18 characters.
  char text[18];
  std::snprintf(text, sizeof(text), "%02x-%02x-%02x-%02x-%02x-%02x", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5]);
  return text;
}

// The map yields its values in order of interface name, whatever order the system listed them in.
// A separator is added once the text has content, so the values "", "a", "" joined with ";" give
// "a;".
std::string Join(const std::map<std::string, std::string>& values, char separator) {
  std::string text;
  for (const auto& [name, value] : values) {
    if (!text.empty())
      text += separator;
    text += value;
  }
  return text;
}

// The interface an address entry belongs to. An address with a label is listed under the
// label ("en0:1"), which the kernel lets begin only with the interface's name followed by a
// colon; interface names themselves never hold a colon.
std::string InterfaceOfAddressName(const char* name) {
  const std::string_view text(name);
  return std::string(text.substr(0, text.find(':')));
}

struct IfaddrsFree {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

// Unquotes a value of an os-release or machine-info line (shell-style quoting).
std::string ShellValue(std::string value) {
  value = Trim(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    const char quote = value.front();
    std::string out;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
      // Inside double quotes a backslash is dropped and the character after it kept. The bound
      // leaves a backslash just before the closing quote as it is, since skipping it would copy
      // the quote into the result. Inside single quotes backslashes are plain text.
      if (quote == '"' && value[i] == '\\' && i + 2 < value.size())
        ++i;
      out += value[i];
    }
    return out;
  }
  return value;
}

// The value of the last line "key=..." of a text of such lines.
std::string KeyValue(std::string_view text, std::string_view key) {
  std::string found;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The check for "=" right after the key keeps VERSION from matching a VERSION_ID line, and the
    // size check makes that index valid. Since the loop does not stop at a match, a later line
    // replaces an earlier one.
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
      found = ShellValue(std::string(line.substr(key.size() + 1)));
  }
  return found;
}

}  // namespace

// Leaf 0 spells the vendor name in the register order EBX, EDX, ECX; the zeroed thirteenth byte
// ends the string. Leaf 1's EBX holds the APIC id of the core that runs the call, so adding it
// would make the text vary between calls.
std::string GetCPUID() {
  const Cpuid leaf0 = RunCpuid(0);
  char vendor[13] = {};
  std::memcpy(vendor, &leaf0.ebx, 4);
  std::memcpy(vendor + 4, &leaf0.edx, 4);
  std::memcpy(vendor + 8, &leaf0.ecx, 4);
  const Cpuid leaf1 = RunCpuid(1);
  const Cpuid leaf3 = RunCpuid(3);
  return "Vendor[" + std::string(vendor) + "-" + Hex8(leaf1.edx) + "]:ID[" + Hex8(leaf1.eax) + "-" +
         Hex8(leaf3.edx) + "-" + Hex8(leaf3.ecx) + "]";
}

// Gives 16 digits, or 32 when leaf 3 reports anything. With EDX BFEBFBFF and EAX 000906EA in leaf
// 1 and zeros in leaf 3, the text is BFEBFBFF000906EA.
std::string getcpuidlikewmi() {
  const Cpuid leaf1 = RunCpuid(1);
  const Cpuid leaf3 = RunCpuid(3);
  std::string text = Hex8(leaf1.edx) + Hex8(leaf1.eax);
  if (leaf3.ecx || leaf3.edx)
    text += Hex8(leaf3.edx) + Hex8(leaf3.ecx);
  return text;
}

std::vector<std::string> MachineDisks() {
  std::vector<std::string> names;
  UdevPtr context(udev_new());
  if (!context)
    return names;
  for (const UdevDevicePtr& disk : DiskDevices(context.get()))
    names.emplace_back(udev_device_get_sysname(disk.get()));
  return names;
}

// Gathers both results in one pass over the disks. `first` concerns the first slot alone and stays
// nullopt when that disk has no serial, even if later disks have one; `all` joins the non-empty
// serials in slot order without a separator.
DiskSerials ReadDiskSerials() {
  DiskSerials serials;
  UdevPtr context(udev_new());
  if (!context)
    return serials;
  const std::vector<UdevDevicePtr> disks = DiskDevices(context.get());
  for (const UdevDevicePtr& disk : disks) {
    if (&disk == &disks.front()) {
      serials.first = DiskSerial(disk.get(), false);
      // The first serial found, when not empty, is also the first non-empty one.
      if (serials.first && !serials.first->empty()) {
        serials.all += *serials.first;
        continue;
      }
    }
    // Reached by the first disk too when its first serial was blank or absent, this time passing
    // over blank ones.
    serials.all += DiskSerial(disk.get(), true).value_or(std::string());
  }
  return serials;
}

// This and getharddisksn each scan the disks anew; ReadDiskSerials gives both values for the cost
// of one scan.
std::optional<std::string> GetHDSN() {
  return ReadDiskSerials().first;
}

std::string getharddisksn() {
  return ReadDiskSerials().all;
}

InterfaceLists InterfaceListsOf(const ifaddrs* list) {
  // getifaddrs may list an interface without an address, so ifa_addr is tested before its family
  // is read.
  auto considered = [](const ifaddrs* entry) {
    return entry->ifa_addr && entry->ifa_name && (entry->ifa_flags & IFF_UP) &&
           !(entry->ifa_flags & IFF_LOOPBACK);
  };
  std::map<std::string, std::string> ipv4;
  std::map<std::string, std::string> mac;
  // The first pass decides which interfaces count, namely those with an IPv4 address, and gives
  // each an empty MAC entry. When an interface has several addresses, the one listed last stays.
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!considered(entry) || entry->ifa_addr->sa_family != AF_INET)
      continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text))) {
      const std::string name = InterfaceOfAddressName(entry->ifa_name);
      ipv4[name] = text;
      mac[name] = std::string();
    }
  }
  // A second pass is needed because a link entry may come before the IPv4 entry of its interface.
  // Names that the first pass did not record are ignored, and an interface without a 6-byte
  // hardware address keeps its empty entry.
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!considered(entry) || entry->ifa_addr->sa_family != AF_PACKET)
      continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    auto found = mac.find(InterfaceOfAddressName(entry->ifa_name));
    if (found != mac.end() && link->sll_halen == 6)
      found->second = FormatMac(link->sll_addr);
  }
  return {Join(ipv4, ','), Join(mac, ';')};
}

InterfaceLists ReadInterfaceLists() {
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0)
    return {};
  // Owns the system's list until both texts are built; the result holds copies, so freeing the
  // list on return is harmless to it.
  std::unique_ptr<ifaddrs, IfaddrsFree> list(raw);
  return InterfaceListsOf(list.get());
}

std::string GetOnlyIPList() {
  return ReadInterfaceLists().ipv4;
}

std::string GetNicInfo() {
  return ReadInterfaceLists().mac;
}

std::string MachineId(const std::string& nic_list,
                      const std::optional<std::string>& disk_serial,
                      const std::string& cpu_id) {
  // The processor text counts only together with a disk serial. nullopt leaves the interface list
  // alone, while a present but empty serial still adds cpu_id, so the two must not be merged into
  // one case.
  const std::string input = disk_serial ? nic_list + *disk_serial + cpu_id : nic_list;
  if (input.empty())
    return {};
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
  return LowerHex(digest, sizeof(digest));
}

// The identifier follows the interfaces that are up with an IPv4 address at the time of the call.
std::string getuuid() {
  return MachineId(GetNicInfo(), GetHDSN(), GetCPUID());
}

// The kernel lets only root read this file by default, so an ordinary user's process gets empty
// text.
std::string getmbsn() {
  return Trim(ReadSmallFile("/sys/class/dmi/id/product_serial"));
}

// The current Unix time in seconds, so two calls within the same second give the same text.
std::string getidenry() {
  return std::to_string(static_cast<long>(std::time(nullptr)));
}

// Returns the web engine's version, such as "2.44.1", rather than a whole agent string. The
// functions are looked up at run time, and the result is empty when the library or one of the
// three symbols is missing.
std::string GetUserAgent() {
  using VersionFn = unsigned (*)();
  constexpr const char* kLibrary = "libwebkit2gtk-4.1.so.0";
  // In the program the engine has loaded the web engine already. Elsewhere it is loaded
  // here and stays loaded, since a toolkit library cannot be unloaded safely.
  void* handle = ::dlopen(kLibrary, RTLD_LAZY | RTLD_NOLOAD);
  const bool was_loaded = handle != nullptr;
  if (!handle)
    handle = ::dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL);
  if (!handle)
    return {};
  auto major_of = reinterpret_cast<VersionFn>(::dlsym(handle, "webkit_get_major_version"));
  auto minor_of = reinterpret_cast<VersionFn>(::dlsym(handle, "webkit_get_minor_version"));
  auto micro_of = reinterpret_cast<VersionFn>(::dlsym(handle, "webkit_get_micro_version"));
  std::string version;
  if (major_of && minor_of && micro_of)
    version = std::to_string(major_of()) + "." + std::to_string(minor_of()) + "." +
              std::to_string(micro_of());
  if (was_loaded)
    ::dlclose(handle);  // balances the reference that RTLD_NOLOAD took
  return version;
}

// Always gives three numbers: "22.04" becomes "22.4.0" because strtol drops the leading zero, "12"
// becomes "12.0.0", and a text without VERSION_ID gives "0.0.0".
std::string SystemVersionFromOsRelease(const std::string& os_release) {
  const std::string version_id = KeyValue(os_release, "VERSION_ID");
  std::array<long, 3> numbers = {0, 0, 0};
  size_t pos = 0;
  for (long& number : numbers) {
    if (pos >= version_id.size())
      break;
    size_t end = version_id.find('.', pos);
    if (end == std::string::npos)
      end = version_id.size();
    const std::string part = version_id.substr(pos, end - pos);
    // The first character must be a digit because strtol would also accept a sign or leading
    // blanks. An empty part is tested as 'x' and so counts as 0: "1..2" gives "1.0.2".
    number = std::isdigit(static_cast<unsigned char>(part.empty() ? 'x' : part[0]))
                 ? std::strtol(part.c_str(), nullptr, 10)
                 : 0;
    pos = end + 1;
  }
  return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
         std::to_string(numbers[2]);
}

std::string GetMacos() {
  std::string text = ReadSmallFile("/etc/os-release");
  // The copy under /usr/lib is a fallback for an absent or empty file; the two are not merged.
  if (text.empty())
    text = ReadSmallFile("/usr/lib/os-release");
  return SystemVersionFromOsRelease(text);
}

std::string GetMacosby_() {
  std::string version = GetMacos();
  std::replace(version.begin(), version.end(), '.', '_');
  return version;
}

std::string ComputerName() {
  const std::string pretty = KeyValue(ReadSmallFile("/etc/machine-info"), "PRETTY_HOSTNAME");
  if (!pretty.empty())
    return pretty;
  // The buffer is zeroed and its last byte withheld from gethostname, so the name is terminated
  // even when it is cut short.
  char name[256] = {};
  if (gethostname(name, sizeof(name) - 1) != 0)
    return {};
  return name;
}
