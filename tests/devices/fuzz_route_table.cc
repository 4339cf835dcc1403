// The routing-table reader on any text: it never reads outside the text, and a gateway it
// answers is one written in the text, through the interface asked for.
#include <cstdint>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "assistant/default_gateway.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first line names the interface to ask for; the rest is the table.
  const size_t nl = input.find('\n');
  const std::string_view interface = nl == std::string_view::npos ? "" : input.substr(0, nl);
  const std::string_view table = nl == std::string_view::npos ? input : input.substr(nl + 1);
  for (const std::string_view name : {std::string_view(), interface}) {
    const auto gateway = DefaultGatewayFromRouteTable(table, name);
    if (!gateway)
      continue;
    // Written as hexadecimal digits somewhere in the table (with or without leading zeros).
    char hex[9];
    std::snprintf(hex, sizeof(hex), "%X", static_cast<unsigned>(*gateway));
    std::string upper(table);
    for (char& c : upper)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find(hex) == std::string::npos)
      std::abort();
    if (!name.empty() && table.find(name) == std::string_view::npos)
      std::abort();
  }
  return 0;
}
