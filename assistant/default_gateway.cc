/*
 * Finds the default gateway by parsing the text of the kernel's IPv4 routing table.
 * getdefaultgateway reads the whole table and hands it to DefaultGatewayFromRouteTable, which cuts
 * it into lines, has Fields split a route line and Number convert its columns, and keeps the best
 * route so far. A line that is too short or holds a malformed number is skipped without ending the
 * search.
 */
#include "assistant/default_gateway.h"

#include <net/route.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The views point into the caller's text and are valid only as long as that text is.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    const size_t start = line.find_first_not_of(" \t", pos);
    if (start == std::string_view::npos)
      break;
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string_view::npos)
      end = line.size();
    fields.push_back(line.substr(start, end - start));
    pos = end;
  }
  return fields;
}

// A whole field of hexadecimal (base 16) or decimal digits, within 32 bits.
std::optional<uint32_t> Number(std::string_view text, int base) {
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars stops at the first character that is no digit, so ptr must reach the end: "0x10" in
  // base 16 stops at the x and is refused.
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  if (text.empty() || ec != std::errc() || ptr != end)
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<in_addr_t> DefaultGatewayFromRouteTable(std::string_view table,
                                                      std::string_view interface) {
  // Columns of /proc/net/route.
  enum { kIface, kDestination, kGateway, kFlags, kRefCnt, kUse, kMetric, kMask, kMinFields };
  std::optional<in_addr_t> best;
  uint32_t best_metric = 0;
  bool heading = true;
  size_t pos = 0;
  while (pos < table.size()) {
    size_t end = table.find('\n', pos);
    if (end == std::string_view::npos)
      end = table.size();
    const std::string_view line = table.substr(pos, end - pos);
    pos = end + 1;
    if (heading) {
      heading = false;
      continue;
    }
    const std::vector<std::string_view> f = Fields(line);
    if (f.size() < kMinFields || (!interface.empty() && f[kIface] != interface))
      continue;
    const auto destination = Number(f[kDestination], 16);
    // On a little-endian machine the text 0102A8C0 becomes a number whose bytes in memory are C0
    // A8 02 01. That is network order already, so a byte swap here would reverse the address.
    const auto gateway = Number(f[kGateway], 16);
    const auto flags = Number(f[kFlags], 16);
    const auto metric = Number(f[kMetric], 10);
    const auto mask = Number(f[kMask], 16);
    if (!destination || !gateway || !flags || !metric || !mask)
      continue;
    // RTF_UP is 1 and RTF_GATEWAY is 2, so flags 0003 pass, while 0001, a route without a gateway,
    // does not.
    if (*destination != 0 || *mask != 0 || (*flags & RTF_UP) == 0 || (*flags & RTF_GATEWAY) == 0)
      continue;
    // The strict comparison keeps the first of equals: of the metrics 600, 100, 100 the second
    // route wins.
    if (!best || *metric < best_metric) {
      // The kernel prints the address as the 32-bit number it holds in network byte
      // order, read on this machine.
      best = static_cast<in_addr_t>(*gateway);
      best_metric = *metric;
    }
  }
  return best;
}

int getdefaultgateway(in_addr_t* addr, std::string_view interface) {
  std::ifstream in("/proc/net/route");
  if (!in)
    return -1;
  // Files in /proc report a size of 0, so the text is read until it ends.
  const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto gateway = DefaultGatewayFromRouteTable(table, interface);
  if (!gateway)
    return -1;
  // A null addr just asks whether a gateway exists. On failure *addr is left untouched.
  if (addr)
    *addr = *gateway;
  return 0;
}
