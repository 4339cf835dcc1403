// Times BuildDeviceReports against a plain gatherer of the same facts: getifaddrs, the
// CPUID instruction, disk serials read straight from /sys/block, os-release, the host name,
// the DMI serial, the web engine's version, SHA-1, the row "laststart" read and written with
// plain sqlite3 calls on one connection, and the three texts put together. The two alternate
// in every round, the order turning each round; the ratio is of the medians, and the
// headline the worse of the two inputs. The facts alone (GatherDeviceFacts against the plain
// gatherer without the row and the texts) are printed beside. The large input is a network
// namespace of the bench's own with 64 more interfaces (root only).
#include <arpa/inet.h>
#include <cpuid.h>
#include <dirent.h>
#include <dlfcn.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <openssl/sha.h>
#include <sched.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "assistant/device_reports.h"

// main builds a scratch resource directory holding a fresh database, then Measure times both
// gatherers on the same machine state, first on the interfaces already present and then, if
// MoreInterfaces succeeds, on the added ones. That order matters because MoreInterfaces moves the
// process into another network namespace and nothing moves it back. The plain side runs from
// GatherPlainFacts into PlainDeviceInfo, which adds the database row and the texts. The two sides
// share the process, the environment variable and the directory, so both are set up before the
// first timing.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// Path of the scratch database; main sets it before the first Measure, and PlainDeviceInfo opens
// it anew on each call.
std::string g_db;

// Reads to the end of the stream instead of asking for a size first, since files under /sys do not
// report their content's length. A file that cannot be opened gives an empty string, which the
// callers treat as a missing fact.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.pop_back();
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
    ++i;
  return s.substr(i);
}

// --- the plain gatherer ----------------------------------------------------------------

std::string PlainJson(const std::map<std::string, std::string>& m) {
  std::string out = "{";
  for (const auto& [k, v] : m) {
    // Only the opening brace is in the text before the first pair, so a size above 1 means that a
    // comma is due.
    if (out.size() > 1)
      out += ',';
    out += '"' + k + "\":\"";
    for (char c : v) {
      if (c == '"' || c == '\\')
        out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

struct PlainFacts {
  std::string ips, macs, uuid, version, host, serials, sn, engine;
};

// Missing facts stay empty and the version falls back to "0", so a machine without a readable
// serial still yields a full set of fields. Interfaces and disks are put in name order, which
// keeps the machine id independent of the order the system lists them in.
PlainFacts GatherPlainFacts() {
  // Interfaces.
  std::map<std::string, std::string> ip, mac;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* e = list; e; e = e->ifa_next) {
      if (e->ifa_addr && (e->ifa_flags & IFF_UP) && !(e->ifa_flags & IFF_LOOPBACK) &&
          e->ifa_addr->sa_family == AF_INET) {
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(e->ifa_addr)->sin_addr, text,
                  sizeof(text));
        // An interface with several IPv4 addresses appears once per address; the last one listed
        // stays.
        ip[e->ifa_name] = text;
        // Creates an empty entry on purpose: the second pass takes hardware addresses only for
        // names found here, so interfaces without IPv4 are left out. It needs a pass of its own
        // because a link entry may be listed before the IPv4 entry of the same interface.
        mac[e->ifa_name];
      }
    }
    for (ifaddrs* e = list; e; e = e->ifa_next) {
      if (e->ifa_addr && (e->ifa_flags & IFF_UP) && !(e->ifa_flags & IFF_LOOPBACK) &&
          e->ifa_addr->sa_family == AF_PACKET && mac.count(e->ifa_name)) {
        auto* ll = reinterpret_cast<sockaddr_ll*>(e->ifa_addr);
        if (ll->sll_halen == 6) {
          char text[18];
          std::snprintf(text, sizeof(text), "%02x-%02x-%02x-%02x-%02x-%02x", ll->sll_addr[0],
                        ll->sll_addr[1], ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4],
                        ll->sll_addr[5]);
          mac[e->ifa_name] = text;
        }
      }
    }
    freeifaddrs(list);
  }
  std::string ips, macs;
  for (const auto& [n, v] : ip)
    ips += (ips.empty() ? "" : ",") + v;
  for (const auto& [n, v] : mac)
    macs += (macs.empty() ? "" : ";") + v;
  // CPU id.
  unsigned a, b, c, d;
  // Leaf 0 returns the vendor name in the order EBX, EDX, ECX, hence the copies below; the
  // thirteenth byte of the zeroed array ends the string.
  __cpuid(0, a, b, c, d);
  char vendor[13] = {};
  std::memcpy(vendor, &b, 4);
  std::memcpy(vendor + 4, &d, 4);
  std::memcpy(vendor + 8, &c, 4);
  unsigned a1, b1, c1, d1, a3, b3, c3, d3;
  __cpuid(1, a1, b1, c1, d1);
  __cpuid(3, a3, b3, c3, d3);
  char cpu[96];
  std::snprintf(cpu, sizeof(cpu), "Vendor[%s-%08X]:ID[%08X-%08X-%08X]", vendor, d1, a1, d3, c3);
  // Disks.
  std::vector<std::string> disks;
  if (DIR* dir = opendir("/sys/block")) {
    while (dirent* e = readdir(dir)) {
      struct stat st;
      // Entries without a device link, such as loop devices, have no hardware behind them and are
      // skipped.
      if (e->d_name[0] != '.' &&
          stat(("/sys/block/" + std::string(e->d_name) + "/device").c_str(), &st) == 0)
        disks.push_back(e->d_name);
    }
    closedir(dir);
  }
  // readdir promises no order, and the first disk's serial goes into the machine id, so the names
  // are sorted before one is picked.
  std::sort(disks.begin(), disks.end());
  std::string serials, first;
  for (const std::string& disk : disks) {
    std::string serial = Trim(ReadFile("/sys/block/" + disk + "/serial"));
    // Drivers differ in where they publish the serial, so the device's own folder is tried when
    // the block folder has none.
    if (serial.empty())
      serial = Trim(ReadFile("/sys/block/" + disk + "/device/serial"));
    if (&disk == &disks.front())
      first = serial;
    serials += serial;
  }
  // Machine id.
  const std::string input = macs + first + cpu;
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
  // Twenty digest bytes make 40 hex digits plus the final zero. Each snprintf writes two digits
  // and a zero that the next one overwrites.
  char uuid[41];
  for (int i = 0; i < SHA_DIGEST_LENGTH; ++i)
    std::snprintf(uuid + 2 * i, 3, "%02x", digest[i]);
  // System, name, serial, engine.
  std::string os = ReadFile("/etc/os-release");
  const size_t at = os.find("VERSION_ID=");
  // The offset 12 passes the 11 characters of the key and the opening quote: VERSION_ID="22.04"
  // gives "22".
  const std::string version = at == std::string::npos ? "0" : os.substr(at + 12, 2);
  char host[256] = {};
  // The last byte is held back so that a truncated name still ends in zero.
  gethostname(host, sizeof(host) - 1);
  const std::string sn = Trim(ReadFile("/sys/class/dmi/id/product_serial"));
  std::string engine;
  // RTLD_NOLOAD gives a handle only if the library is already in the process, so the engine is
  // never loaded here and its version stays empty when it is absent. The handle still counts as a
  // reference, which dlclose returns.
  if (void* h = dlopen("libwebkit2gtk-4.1.so.0", RTLD_LAZY | RTLD_NOLOAD)) {
    using Fn = unsigned (*)();
    engine = std::to_string(reinterpret_cast<Fn>(dlsym(h, "webkit_get_major_version"))()) + "." +
             std::to_string(reinterpret_cast<Fn>(dlsym(h, "webkit_get_minor_version"))()) + "." +
             std::to_string(reinterpret_cast<Fn>(dlsym(h, "webkit_get_micro_version"))());
    dlclose(h);
  }
  return {ips, macs, uuid, version, host, serials, sn, engine};
}

// One reading of the clock serves as the identify value, the new "laststart" and the age check, so
// the three agree. The old row is read before it is overwritten, as the vitality value depends on
// it.
DeviceReports PlainDeviceInfo(const std::string& external) {
  const PlainFacts f = GatherPlainFacts();
  const std::string &ips = f.ips, &macs = f.macs, &uuid = f.uuid, &version = f.version,
                    &host = f.host, &serials = f.serials, &sn = f.sn, &engine = f.engine;
  // The row "laststart", read and written on one connection.
  const long now = static_cast<long>(time(nullptr));
  std::string last;
  sqlite3* db = nullptr;
  if (sqlite3_open(g_db.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT type FROM flag1 WHERE name = 'laststart'", -1, &st, nullptr);
    // The column may hold NULL, for which sqlite3_column_text returns a null pointer that must not
    // reach the string.
    if (st && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      last = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    st = nullptr;
    sqlite3_prepare_v2(db, "UPDATE flag1 SET type = ?1 WHERE name = 'laststart'", -1, &st, nullptr);
    const std::string text = std::to_string(now);
    sqlite3_bind_text(st, 1, text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  // Up to and including 86400 seconds, one day, since the last start gives "0"; 86401 seconds or
  // no earlier start gives "1".
  const std::string vitality = !last.empty() && now - atol(last.c_str()) < 86401 ? "0" : "1";
  return {PlainJson({{"action", "1"},
                     {"externalip", external},
                     {"identify", std::to_string(now)},
                     {"ip", ips},
                     {"mac", macs},
                     {"ov", version},
                     {"ovdetails", "MacOS"},
                     {"sv", engine},
                     {"uuid", uuid},
                     {"vitality", vitality}}),
          PlainJson({{"device_id", uuid},
                     {"device_ip", ips},
                     {"device_ipv6", ips},
                     {"device_name", host},
                     {"device_type", "MacOS"},
                     {"disk", serials},
                     {"mac", macs},
                     {"os", version},
                     {"sn", sn}}),
          PlainJson(
              {{"device", ips}, {"event_data", ""}, {"event_name", "start_app"}, {"uuid", uuid}})};
}

// --- timing ----------------------------------------------------------------------------

double Median(std::vector<double> v) {
  // The vector is a copy, so the caller's samples keep their order. It must not be empty; with 41
  // samples index 20 is the middle one, and an even count takes the upper of the two middle
  // values.
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Times the reports (and the facts alone) against the plain gatherer; returns the worse of
// the two ratios.
double Measure(const char* label, int rounds) {
  std::vector<double> ours, plain, our_facts, plain_facts;
  size_t sink = 0;
  // One round more than asked for, because round 0 is run but not recorded; each list ends with
  // exactly `rounds` samples.
  for (int round = 0; round < rounds + 1; ++round) {
    // The order turns every round.
    for (int k = 0; k < 2; ++k) {
      // Even rounds start with BuildDeviceReports, odd ones with the plain gatherer.
      const bool velmora = (k == 0) == (round % 2 == 0);
      auto start = Clock::now();
      // The sizes are summed and a digit of the sum is printed, so the results count as used and
      // the calls cannot be dropped as dead work.
      sink += velmora ? BuildDeviceReports("203.0.113.1").maccollect.size()
                      : PlainDeviceInfo("203.0.113.1").maccollect.size();
      const double whole = std::chrono::duration<double>(Clock::now() - start).count();
      start = Clock::now();
      sink += velmora ? GatherDeviceFacts().uuid.size() : GatherPlainFacts().uuid.size();
      const double facts = std::chrono::duration<double>(Clock::now() - start).count();
      if (round > 0) {  // the first round loads the web engine
        (velmora ? ours : plain).push_back(whole);
        (velmora ? our_facts : plain_facts).push_back(facts);
      }
    }
  }
  const double ratio = Median(ours) / Median(plain);
  const double facts_ratio = Median(our_facts) / Median(plain_facts);
  std::printf(
      "%s: deviceinfo %.3f ms, plain %.3f ms, ratio %.3f; facts alone %.3f ms, plain %.3f ms, "
      "ratio %.3f (%zu)\n",
      label, Median(ours) * 1e3, Median(plain) * 1e3, ratio, Median(our_facts) * 1e3,
      Median(plain_facts) * 1e3, facts_ratio, sink % 10);
  // The ratio of the whole reports is returned; the one for the facts alone is only printed.
  return ratio;
}

bool MoreInterfaces(int count) {
  // The new namespace starts with nothing but a loopback that is down, so the added interfaces are
  // the only ones counted. The `ip` child inherits it.
  if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0)
    return false;
  char path[] = "/tmp/velmora-reports-ip-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0)
    return false;
  std::string batch;
  for (int i = 0; i < count; ++i) {
    const std::string n = "en" + std::to_string(i);
    batch += "link add " + n + " type veth peer name " + n + "p\n";
    batch += "addr add 10." + std::to_string(i / 200) + "." + std::to_string(i % 200) +
             ".1/24 dev " + n + "\n";
    batch += "link set " + n + " up\n";
  }
  const bool written = write(fd, batch.data(), batch.size()) == static_cast<ssize_t>(batch.size());
  close(fd);
  char* argv[] = {const_cast<char*>("ip"), const_cast<char*>("-batch"), path, nullptr};
  pid_t pid = 0;
  // Starts as a failure, so a short write or a failed spawn returns false.
  int status = 1;
  if (written && posix_spawnp(&pid, "ip", nullptr, nullptr, argv, environ) == 0)
    waitpid(pid, &status, 0);
  unlink(path);
  return status == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // At least one round, since Median needs a sample.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
  char pattern[] = "/tmp/velmora-reports-XXXXXX";
  if (!mkdtemp(pattern))
    return 1;
  const std::string dir = pattern;
  setenv("VELMORA_RESOURCES", dir.c_str(), 1);
  g_db = dir + "/Rovel.db";
  sqlite3* db = nullptr;
  if (sqlite3_open(g_db.c_str(), &db) != SQLITE_OK ||
      sqlite3_exec(db, ReadFile(VELMORA_ROVEL_SQL).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    return 1;
  sqlite3_close(db);

  double ratio = Measure("this machine's interfaces", rounds);
  if (MoreInterfaces(64))
    ratio = std::max(ratio, Measure("64 interfaces in a namespace", rounds));
  else
    std::printf("64 interfaces in a namespace: not measured (needs root and namespaces)\n");
  std::filesystem::remove_all(dir);
  std::printf("ratio reports: %.3f\n", ratio);
  return 0;
}
