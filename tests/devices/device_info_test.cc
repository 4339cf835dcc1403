// Device information: CPU id, machine id, system and web engine versions, and the
// interface lists on real kernel interfaces in a network namespace of the test's own.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "assistant/device_info.h"
#include "gtest/gtest.h"

// Checks the device information functions in three ways. Fixed-shape results and pure helpers are
// compared with patterns and literal tables. InterfaceListsOf gets an ifaddrs list built in memory
// by IfList, so labels, flags and order can be chosen without root. ReadInterfaceLists runs
// against the kernel: a test parameter carries `ip` commands to ListsInNamespace, whose forked
// child enters a new namespace, runs them and sends the lists back through a pipe. The parent
// splits that text and the test compares it, or skips when the namespace could not be set up.
extern char** environ;

namespace {

TEST(DeviceInfoTest, CpuIdHasItsFixedShape) {
  const std::regex cpu_id(
      R"(Vendor\[[^\]]{0,12}-[0-9A-F]{8}\]:ID\[[0-9A-F]{8}-[0-9A-F]{8}-[0-9A-F]{8}\])");
  EXPECT_TRUE(std::regex_match(GetCPUID(), cpu_id)) << GetCPUID();
  EXPECT_EQ(GetCPUID(), GetCPUID());
  const std::string wmi = getcpuidlikewmi();
  EXPECT_TRUE(std::regex_match(wmi, std::regex("([0-9A-F]{16}){1,2}"))) << wmi;
}

TEST(DeviceInfoTest, MachineIdIsTheDigestOfListSerialAndCpu) {
  // SHA-1 of the three bytes "abc". Rows that split those bytes differently among the arguments
  // must reach it too, which shows that the parts are joined in the order list, serial, CPU id
  // with no separator.
  constexpr const char* kSha1Abc = "a9993e364706816aba3e25717850c26c9cd0d89d";
  struct Case {
    std::string nic;
    // nullopt differs from an empty string: without a serial the CPU id is left out as well, so
    // {"abc", nullopt, "zz"} hashes "abc" and {"", nullopt, "cpu"} gives an empty id. When all
    // parts are empty the result is empty, not the digest of zero bytes.
    std::optional<std::string> serial;
    std::string cpu;
    std::string id;
  };
  for (const Case& c : std::vector<Case>{
           {"a", "b", "c", kSha1Abc},
           {"", "ab", "c", kSha1Abc},              // no network: serial and CPU id
           {"abc", std::nullopt, "zz", kSha1Abc},  // no serial: the list alone
           {"", std::nullopt, "cpu", ""},          // nothing left: empty
           {"", "", "", ""},
       }) {
    EXPECT_EQ(MachineId(c.nic, c.serial, c.cpu), c.id) << c.nic << "|" << c.cpu;
  }
  EXPECT_NE(MachineId("02-00-00-00-00-01", "S", "C"),
            MachineId("02-00-00-00-00-01;02-00-00-00-00-02", "S", "C"));
}

TEST(DeviceInfoTest, SystemVersionFromOsRelease) {
  struct Case {
    const char* os_release;
    const char* version;
  };
  // Components are read as numbers, so 22.04 becomes 22.4. Missing ones are filled with 0, a
  // fourth is dropped, and the value may stand in double quotes, single quotes or none. A value
  // without numbers or an absent key gives 0.0.0.
  for (const Case& c : std::vector<Case>{
           {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "12.0.0"},
           {"VERSION_ID=22.04\n", "22.4.0"},
           {"VERSION_ID='3.18.4'\nID=alpine\n", "3.18.4"},
           {"VERSION_ID=\"1.2.3.4\"\n", "1.2.3"},
           {"VERSION_ID=\"rolling\"\n", "0.0.0"},
           {"ID=arch\n", "0.0.0"},
           {"", "0.0.0"},
       }) {
    EXPECT_EQ(SystemVersionFromOsRelease(c.os_release), c.version) << c.os_release;
  }
  EXPECT_TRUE(std::regex_match(GetMacos(), std::regex(R"(\d+\.\d+\.\d+)")));
  std::string underscored = GetMacos();
  std::replace(underscored.begin(), underscored.end(), '.', '_');
  EXPECT_EQ(GetMacosby_(), underscored);
}

TEST(DeviceInfoTest, WebEngineVersionIsTheInstalledWebKits) {
  EXPECT_EQ(GetUserAgent(), VELMORA_WEBKIT_VERSION);
}

// --- interface lists from a given list of interface addresses ----------------------------

// One entry of getifaddrs's list: an interface's link-layer address (AF_PACKET, what
// getifaddrs gives once per interface) or an IPv4 address of it (named after its label
// when it has one).
struct IfEntry {
  std::string name;
  bool ipv4;
  std::string address;  // dotted IPv4, or six hardware bytes "02:00:00:00:00:01"
  unsigned flags = IFF_UP | IFF_RUNNING;
};

// The entries as a linked ifaddrs list, kept alive by the object.
class IfList {
 public:
  // The nodes hold raw pointers into the three member vectors. All are brought to full size before
  // the loop takes an address; growing one later could move its elements and leave ifa_name,
  // ifa_addr or ifa_next dangling. Names point into entries_, the object's own copy, not into the
  // caller's vector.
  explicit IfList(const std::vector<IfEntry>& entries) : entries_(entries) {
    nodes_.resize(entries_.size());
    addresses_.resize(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
      const IfEntry& e = entries_[i];
      sockaddr_storage& storage = addresses_[i];
      if (e.ipv4) {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        EXPECT_EQ(inet_pton(AF_INET, e.address.c_str(), &in->sin_addr), 1) << e.address;
      } else {
        auto* ll = reinterpret_cast<sockaddr_ll*>(&storage);
        ll->sll_family = AF_PACKET;
        ll->sll_halen = 6;
        EXPECT_EQ(std::sscanf(e.address.c_str(), "%hhx:%hhx:%hhx:%hhx:%hhx:%hhx", &ll->sll_addr[0],
                              &ll->sll_addr[1], &ll->sll_addr[2], &ll->sll_addr[3],
                              &ll->sll_addr[4], &ll->sll_addr[5]),
                  6)
            << e.address;
      }
      nodes_[i].ifa_name = const_cast<char*>(e.name.c_str());
      nodes_[i].ifa_flags = e.flags;
      nodes_[i].ifa_addr = reinterpret_cast<sockaddr*>(&storage);
      nodes_[i].ifa_next = i + 1 < entries_.size() ? &nodes_[i + 1] : nullptr;
    }
  }
  const ifaddrs* get() const { return nodes_.empty() ? nullptr : nodes_.data(); }

 private:
  std::vector<IfEntry> entries_;
  std::vector<ifaddrs> nodes_;
  std::vector<sockaddr_storage> addresses_;
};

IfEntry Link(const std::string& name, const std::string& mac, unsigned flags = IFF_UP) {
  return {name, false, mac, flags};
}
IfEntry Inet(const std::string& name, const std::string& ipv4, unsigned flags = IFF_UP) {
  return {name, true, ipv4, flags};
}

TEST(InterfaceListsOfTest, EachInterfaceCountsOnceWhateverItsAddressLabels) {
  struct Case {
    const char* name;
    std::vector<IfEntry> entries;
    const char* ipv4;
    const char* mac;
  };
  const std::string m1 = "02:00:00:00:00:01", m2 = "02:00:00:00:00:02";
  for (const Case& c : std::vector<Case>{
           {"no entries", {}, "", ""},
           {"plain",
            {Link("en0", m1), Link("en1", m2), Inet("en1", "10.0.1.1"), Inet("en0", "10.0.0.1")},
            "10.0.0.1,10.0.1.1",
            "02-00-00-00-00-01;02-00-00-00-00-02"},
           // A labelled address is its interface's; the last IPv4 address listed is given.
           {"label after the address",
            {Link("en0", m1), Inet("en0", "10.0.0.1"), Inet("en0:1", "10.0.9.1")},
            "10.0.9.1",
            "02-00-00-00-00-01"},
           {"label before the address",
            {Link("en0", m1), Inet("en0:web", "10.0.9.1"), Inet("en0", "10.0.0.1")},
            "10.0.0.1",
            "02-00-00-00-00-01"},
           {"only a labelled address",
            {Link("en0", m1), Link("en1", m2), Inet("en1:1", "10.0.1.1"), Inet("en0", "10.0.0.1")},
            "10.0.0.1,10.0.1.1",
            "02-00-00-00-00-01;02-00-00-00-00-02"},
           // "en1:0" is en1's, not en10's, and the order stays that of the interfaces.
           {"prefix of another name",
            {Link("en10", m2), Link("en1", m1), Inet("en10", "10.0.10.1"),
             Inet("en1:0", "10.0.1.1")},
            "10.0.1.1,10.0.10.1",
            "02-00-00-00-00-01;02-00-00-00-00-02"},
           // Labels of an interface that is down or a loopback count as little as it does.
           {"down and loopback",
            {Link("lo", "00:00:00:00:00:00", IFF_UP | IFF_LOOPBACK),
             Inet("lo:1", "127.0.0.2", IFF_UP | IFF_LOOPBACK), Link("en0", m1, 0),
             Inet("en0:1", "10.0.0.1", 0), Link("en1", m2), Inet("en1", "10.0.1.1")},
            "10.0.1.1",
            "02-00-00-00-00-02"},
       }) {
    const IfList list(c.entries);
    const InterfaceLists lists = InterfaceListsOf(list.get());
    EXPECT_EQ(lists.ipv4, c.ipv4) << c.name;
    EXPECT_EQ(lists.mac, c.mac) << c.name;
  }
}

// --- interface lists in a network namespace of the test's own ----------------------------

bool Run(std::vector<std::string> argv) {
  // posix_spawnp takes an array of char* closed by a null pointer. The pointers borrow from argv,
  // taken by value so that data() is writable and the strings outlive the call. argv must not be
  // empty, as args[0] is the program name.
  std::vector<char*> args;
  for (std::string& arg : argv)
    args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

struct NetnsResult {
  std::string error;  // why the namespace could not be made
  std::string ipv4;
  std::string mac;
};

// In a child process in a new network namespace: runs the `ip` commands, then reads the
// lists.
NetnsResult ListsInNamespace(const std::vector<std::vector<std::string>>& commands) {
  int fds[2];
  if (pipe(fds) != 0)
    return {"pipe failed", "", ""};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::string out;
    // Called in the child so that the test process keeps its own network namespace. The kernel
    // removes the new one with its virtual interfaces after the last process in it ends, so no
    // cleanup commands are needed.
    if (unshare(CLONE_NEWNET) != 0) {
      out = "E" + std::string("unshare(CLONE_NEWNET) refused: ") + strerror(errno);
    } else {
      out = "O";
      for (const auto& command : commands) {
        if (!Run(command)) {
          out = "Ecommand failed: ";
          for (const auto& arg : command)
            out += arg + " ";
          break;
        }
      }
      if (out == "O") {
        const InterfaceLists lists = ReadInterfaceLists();
        out += lists.ipv4 + "\n" + lists.mac + "\n" + GetOnlyIPList() + "\n" + GetNicInfo();
      }
    }
    (void)!write(fds[1], out.data(), out.size());
    // _exit skips the exit handlers and stdio buffers copied from the parent; a plain exit could
    // print buffered test output twice.
    _exit(0);
  }
  // The parent's copy of the write end must be closed first, otherwise the read loop would wait
  // for an end of file that cannot come.
  close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t got;
  // Reading to the end comes before waitpid: a child blocked on a full pipe would otherwise never
  // exit.
  while ((got = read(fds[0], buffer, sizeof(buffer))) > 0)
    text.append(buffer, static_cast<size_t>(got));
  close(fds[0]);
  waitpid(child, nullptr, 0);
  if (text.empty() || text[0] == 'E')
    return {text.empty() ? "child failed" : text.substr(1), "", ""};
  std::vector<std::string> lines;
  // Skips the leading O. The loop takes the text before each line feed and the push after it takes
  // the rest, so an O followed by three line feeds, sent when nothing is up, still gives four
  // empty fields.
  size_t start = 1;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  lines.push_back(text.substr(start));
  if (lines.size() != 4)
    return {"unexpected child output", "", ""};
  EXPECT_EQ(lines[2], lines[0]);  // GetOnlyIPList gives the same list
  EXPECT_EQ(lines[3], lines[1]);  // GetNicInfo too
  return {"", lines[0], lines[1]};
}

using Commands = std::vector<std::vector<std::string>>;

// A veth interface `name` (its peer left down) with a MAC address and, when given, an IPv4
// address, up.
Commands Veth(const std::string& name,
              const std::string& mac,
              const std::string& ipv4,
              bool up = true) {
  // For en0 the peer is en0p. It stays down and so out of the lists, and it leaves en0 without a
  // carrier even when en0 is set up.
  Commands c = {{"ip", "link", "add", name, "type", "veth", "peer", "name", name + "p"},
                {"ip", "link", "set", name, "address", mac}};
  if (!ipv4.empty())
    c.push_back({"ip", "addr", "add", ipv4, "dev", name});
  if (up)
    c.push_back({"ip", "link", "set", name, "up"});
  return c;
}
// A tun interface, which has no hardware address.
Commands Tun(const std::string& name, const std::string& ipv4) {
  return {{"ip", "tuntap", "add", "dev", name, "mode", "tun"},
          {"ip", "addr", "add", ipv4, "dev", name},
          {"ip", "link", "set", name, "up"}};
}
// Flattens the parts in the order given, which is the order the interfaces are created in;
// SortedByName relies on this by creating en5 before en0.
Commands Join(std::vector<Commands> parts) {
  Commands all = {{"ip", "link", "set", "lo", "up"}};  // loopback is never listed
  for (auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct NetnsCase {
  const char* name;
  Commands commands;
  const char* ipv4;
  const char* mac;
};

void PrintTo(const NetnsCase& c, std::ostream* os) {
  *os << c.name;
}

class InterfaceListsTest : public ::testing::TestWithParam<NetnsCase> {};

TEST_P(InterfaceListsTest, OrderAndEmptyEntries) {
  if (geteuid() != 0)
    GTEST_SKIP() << "network namespaces need root; interface lists not checked";
  const NetnsResult result = ListsInNamespace(GetParam().commands);
  // A setup problem, be it a refused unshare or a failing `ip` command, skips the case rather than
  // failing it, so a skipped run says nothing about the lists.
  if (!result.error.empty())
    GTEST_SKIP() << "no network namespace of our own here (" << result.error
                 << "); interface lists not checked";
  EXPECT_EQ(result.ipv4, GetParam().ipv4);
  EXPECT_EQ(result.mac, GetParam().mac);
}

INSTANTIATE_TEST_SUITE_P(
    Namespaces,
    InterfaceListsTest,
    ::testing::Values(
        NetnsCase{"NothingUp", Join({Veth("en0", "02:00:00:00:00:01", "10.0.0.1/24", false)}), "",
                  ""},
        NetnsCase{"SortedByName",
                  Join({Veth("en5", "02:00:00:00:00:05", "10.0.5.1/24"),
                        Veth("en0", "02:00:00:00:00:01", "10.0.0.1/24")}),
                  "10.0.0.1,10.0.5.1", "02-00-00-00-00-01;02-00-00-00-00-05"},
        NetnsCase{"UpWithoutIPv4OrDownLeftOut",
                  Join({Veth("en0", "02:00:00:00:00:01", "10.0.0.1/24"),
                        Veth("en3", "02:00:00:00:00:03", ""),
                        Veth("en4", "02:00:00:00:00:04", "10.0.4.1/24", false)}),
                  "10.0.0.1", "02-00-00-00-00-01"},
        NetnsCase{
            "NoHardwareAddressLast",
            Join({Veth("en0", "02:00:00:00:00:01", "10.0.0.1/24"), Tun("utun0", "10.9.0.1/24")}),
            "10.0.0.1,10.9.0.1", "02-00-00-00-00-01;"},
        NetnsCase{"NoHardwareAddressFirst",
                  Join({Veth("en0", "02:00:00:00:00:01", "10.0.0.1/24"), Tun("a0", "10.9.0.1/24")}),
                  "10.9.0.1,10.0.0.1", "02-00-00-00-00-01"},
        NetnsCase{"NoHardwareAddressBetween",
                  Join({Veth("en0", "02:00:00:00:00:01", "10.0.0.1/24"), Tun("en1", "10.9.0.1/24"),
                        Veth("en2", "02:00:00:00:00:02", "10.0.2.1/24")}),
                  "10.0.0.1,10.9.0.1,10.0.2.1", "02-00-00-00-00-01;;02-00-00-00-00-02"},
        // An address with a label belongs to its interface, which counts once.
        NetnsCase{"LabelledAddress",
                  Join({Veth("en0", "02:00:00:00:00:01", "10.0.0.1/24"),
                        {{"ip", "addr", "add", "10.0.7.1/24", "dev", "en0", "label", "en0:1"}},
                        Veth("en1", "02:00:00:00:00:02", "10.0.1.1/24")}),
                  "10.0.7.1,10.0.1.1", "02-00-00-00-00-01;02-00-00-00-00-02"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
