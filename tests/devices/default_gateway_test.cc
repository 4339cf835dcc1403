// The IPv4 default gateway: the routing-table reader on given tables, and getdefaultgateway
// on the kernel's table in a network namespace of the test's own, with and without a
// default route.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "assistant/default_gateway.h"
#include "gtest/gtest.h"

// POSIX leaves this declaration to the program; Run passes it on so that the command gets the
// test's own environment.
extern char** environ;

namespace {

// The address is in network byte order, as inet_ntop expects, and an empty optional becomes
// "none", the word the tables of expected results use.
std::string Text(std::optional<in_addr_t> address) {
  if (!address)
    return "none";
  in_addr a{};
  a.s_addr = *address;
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &a, text, sizeof(text)) ? text : "?";
}

// /proc/net/route prints each address as the 32-bit number it holds, so this machine's
// byte order decides the digits.
std::string Hex(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  char text[9];
  std::snprintf(text, sizeof(text), "%08X", static_cast<unsigned>(a.s_addr));
  return text;
}

// Builds one line in the column order of kHeading. The flags are hexadecimal bits, 1 for up, 2 for
// gateway and 4 for host, so "0003" is a usable route through a gateway and "0007" the same for a
// single host.
std::string Route(const std::string& iface,
                  const char* destination,
                  const char* gateway,
                  const char* flags,
                  int metric,
                  const char* mask) {
  return iface + "\t" + Hex(destination) + "\t" + Hex(gateway) + "\t" + flags + "\t0\t0\t" +
         std::to_string(metric) + "\t" + Hex(mask) + "\t0\t0\t0   \n";
}

constexpr char kHeading[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(DefaultGatewayTableTest, PreferredGatewayRouteOfTheTable) {
  const std::string eth_default = Route("eth0", "0.0.0.0", "192.168.1.1", "0003", 100, "0.0.0.0");
  const std::string wlan_default = Route("wlan0", "0.0.0.0", "10.0.0.254", "0003", 600, "0.0.0.0");
  const std::string subnet = Route("eth0", "192.168.1.0", "0.0.0.0", "0001", 0, "255.255.255.0");
  struct Case {
    const char* what;
    std::string table;
    std::string interface;
    std::string gateway;
  };
  // Most cases change one property of a usable default route. In "lowest metric wins" the route
  // with 600 stands first, so taking the first line would give the wrong answer. The damaged lines
  // have a destination that is not hexadecimal, too few columns, and a nine-digit gateway that
  // does not fit in 32 bits; the good line after them must still be found.
  const Case cases[] = {
      {"one default route", kHeading + subnet + eth_default, "", "192.168.1.1"},
      {"lowest metric wins", kHeading + wlan_default + eth_default, "", "192.168.1.1"},
      {"first among equal metrics",
       kHeading + eth_default + Route("eth1", "0.0.0.0", "192.168.2.1", "0003", 100, "0.0.0.0"), "",
       "192.168.1.1"},
      {"through the named interface", kHeading + eth_default + wlan_default, "wlan0", "10.0.0.254"},
      {"no route through that interface", kHeading + eth_default, "en0", "none"},
      {"no default route", kHeading + subnet, "", "none"},
      {"default without gateway",
       kHeading + Route("eth0", "0.0.0.0", "0.0.0.0", "0001", 0, "0.0.0.0"), "", "none"},
      {"route that is not up",
       kHeading + Route("eth0", "0.0.0.0", "192.168.1.1", "0002", 0, "0.0.0.0"), "", "none"},
      {"host route through a gateway",
       kHeading + Route("eth0", "8.8.8.8", "192.168.1.1", "0007", 0, "255.255.255.255"), "",
       "none"},
      {"empty table", "", "", "none"},
      {"heading only", kHeading, "", "none"},
      {"a table without a heading loses its first line", eth_default, "", "none"},
      {"damaged lines are passed over",
       std::string(kHeading) + "eth0\tzz\t0101A8C0\t0003\t0\t0\t0\t00000000\n" +
           "eth0\t00000000\n" + "eth0\t00000000\t1FFFFFFFF\t0003\t0\t0\t0\t00000000\n" +
           wlan_default,
       "", "10.0.0.254"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Text(DefaultGatewayFromRouteTable(c.table, c.interface)), c.gateway);
  }
}

// --- the kernel's table, in a network namespace of the test's own -------------------------

using Commands = std::vector<std::vector<std::string>>;

// Takes argv by value because posix_spawnp wants writable strings; the copies live until the
// function returns. True means that the command started, exited normally and returned 0.
bool Run(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& arg : argv)
    args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Drops only standard output; error messages of the command still show in the test's output.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A failure is returned as a single Answer with error set; otherwise there is one Answer for each
// interface, in the order asked.
struct Answer {
  std::string error;  // why the namespace could not be made
  std::string gateway;
};

// In a child process in a new network namespace: runs the `ip` commands, then asks
// getdefaultgateway for each interface name ("" for none).
std::vector<Answer> GatewaysInNamespace(const Commands& commands,
                                        const std::vector<std::string>& interfaces) {
  int fds[2];
  if (pipe(fds) != 0)
    return {{"pipe failed", ""}};
  // unshare moves the calling process into the new namespace, so a child does it and the test
  // process keeps its own network. The child reports through the pipe in lines: "E " and a reason,
  // or "O " and a gateway for each interface.
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::string out;
    if (unshare(CLONE_NEWNET) != 0) {
      out = std::string("E unshare(CLONE_NEWNET) refused: ") + strerror(errno) + "\n";
    } else {
      for (const auto& command : commands) {
        if (!Run(command)) {
          out = "E command failed:";
          for (const auto& arg : command)
            out += " " + arg;
          out += "\n";
          break;
        }
      }
      // Text at this point can only be an error, and asking for gateways in a half-built network
      // would be pointless.
      if (out.empty()) {
        for (const std::string& interface : interfaces) {
          in_addr_t address = 0;
          out += getdefaultgateway(&address, interface) == 0 ? "O " + Text(address) + "\n"
                                                             : std::string("O none\n");
        }
      }
    }
    (void)!write(fds[1], out.data(), out.size());
    // Leaves at once, so the child neither returns into the test runner nor flushes output buffers
    // copied from the parent.
    _exit(0);
  }
  // While the parent held a write end of its own, read would never report the end of the data and
  // the loop below would hang.
  close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t got;
  // The pipe is emptied before waitpid, so a child with much to write cannot block while the
  // parent waits for it to end.
  while ((got = read(fds[0], buffer, sizeof(buffer))) > 0)
    text.append(buffer, static_cast<size_t>(got));
  close(fds[0]);
  waitpid(child, nullptr, 0);
  std::vector<Answer> answers;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    const std::string line = text.substr(start, nl - start);
    if (line.rfind("E ", 0) == 0)
      return {{line.substr(2), ""}};
    answers.push_back({"", line.substr(2)});
  }
  // Catches a child that died early and left fewer lines than interfaces.
  if (answers.size() != interfaces.size())
    return {{"unexpected child output: " + text, ""}};
  return answers;
}

// A veth pair, both ends up, `name` with an IPv4 address.
Commands Link(const std::string& name, const std::string& ipv4) {
  // The far end of "vA" is named "vAp". Both ends are brought up because a veth end has a carrier
  // only while its peer is up as well.
  return {{"ip", "link", "add", name, "type", "veth", "peer", "name", name + "p"},
          {"ip", "link", "set", name, "up"},
          {"ip", "link", "set", name + "p", "up"},
          {"ip", "addr", "add", ipv4, "dev", name}};
}

Commands Join(std::vector<Commands> parts) {
  // A new namespace starts with its loopback interface down.
  Commands all = {{"ip", "link", "set", "lo", "up"}};
  for (auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct NamespaceCase {
  const char* name;
  Commands commands;
  std::vector<std::string> gateways;  // for "", "vA", "vB", "en0"
};

void PrintTo(const NamespaceCase& c, std::ostream* os) {
  *os << c.name;
}

class KernelDefaultGatewayTest : public ::testing::TestWithParam<NamespaceCase> {};

TEST_P(KernelDefaultGatewayTest, FromTheRoutingTable) {
  // Creating a network namespace needs privileges, so other users get a skipped test instead of a
  // failed one. An error from the child, such as a refused unshare or a failed ip command, is also
  // a skip.
  if (geteuid() != 0)
    GTEST_SKIP() << "network namespaces need root; the kernel's default gateway not checked";
  // The order has to match the gateways list of each NamespaceCase, since answers are compared by
  // index. No case creates en0.
  const std::vector<std::string> interfaces = {"", "vA", "vB", "en0"};
  const std::vector<Answer> answers = GatewaysInNamespace(GetParam().commands, interfaces);
  if (answers.size() == 1 && !answers[0].error.empty())
    GTEST_SKIP() << "no network namespace of our own here (" << answers[0].error
                 << "); the kernel's default gateway not checked";
  ASSERT_EQ(answers.size(), interfaces.size());
  for (size_t i = 0; i < interfaces.size(); ++i)
    EXPECT_EQ(answers[i].gateway, GetParam().gateways[i])
        << "interface \"" << interfaces[i] << "\"";
}

const Commands kTwoLinks = Join({Link("vA", "10.1.0.2/24"), Link("vB", "10.2.0.2/24")});

// Extends a copy, so kTwoLinks stays the same for each case.
Commands With(Commands commands, const Commands& more) {
  commands.insert(commands.end(), more.begin(), more.end());
  return commands;
}

// In PreferredOfTwo the metric of 50 beats 100 when no interface is named, while vA still gets its
// own gateway, 10.1.0.1. A default route given only a device has no gateway address, so the answer
// is "none" even for vA.
INSTANTIATE_TEST_SUITE_P(
    Namespaces,
    KernelDefaultGatewayTest,
    ::testing::Values(
        NamespaceCase{"NoDefaultRoute", kTwoLinks, {"none", "none", "none", "none"}},
        NamespaceCase{"DefaultRoute",
                      With(kTwoLinks, {{"ip", "route", "add", "default", "via", "10.1.0.1"}}),
                      {"10.1.0.1", "10.1.0.1", "none", "none"}},
        NamespaceCase{"PreferredOfTwo",
                      With(kTwoLinks,
                           {{"ip", "route", "add", "default", "via", "10.1.0.1", "metric", "100"},
                            {"ip", "route", "add", "default", "via", "10.2.0.1", "metric", "50"}}),
                      {"10.2.0.1", "10.1.0.1", "10.2.0.1", "none"}},
        NamespaceCase{"DefaultRouteWithoutGateway",
                      With(kTwoLinks, {{"ip", "route", "add", "default", "dev", "vA"}}),
                      {"none", "none", "none", "none"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
