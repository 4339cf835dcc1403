#include "assistant/device_reports.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "assistant/device_info.h"
#include "assistant/settings_db.h"

namespace {

constexpr int64_t kVitalitySeconds = 86401;

// Whether a byte of a string must be written as an escape.
bool NeedsEscape(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\';
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  size_t run = 0;  // the start of the bytes not yet written, which need no escape
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!NeedsEscape(c))
      continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        char escaped[7];
        std::snprintf(escaped, sizeof(escaped), "\\u%04X", c);
        out += escaped;
      }
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

using Member = std::pair<std::string_view, std::string_view>;

// A report object from (name, value) members, written in the order given.
template <typename Members>
std::string WriteJsonObject(const Members& members) {
  size_t size = 2;
  for (const auto& [name, value] : members)
    size += name.size() + value.size() + 6;
  std::string out;
  out.reserve(size + size / 8);
  out += '{';
  for (const auto& [name, value] : members) {
    if (out.size() > 1)
      out += ',';
    AppendJsonString(out, name);
    out += ':';
    AppendJsonString(out, value);
  }
  out += '}';
  return out;
}

// A report object from members given in ascending byte order of their names.
std::string WriteOrderedJson(std::initializer_list<Member> members) {
  return WriteJsonObject(members);
}

// The row "laststart" as GetSetting reads it (the last row of the name; "" when there is
// none or the database cannot be read) and `now` written to it, on one connection.
std::string ExchangeLaststart(const std::string& now) {
  SettingsDb db;
  if (opendb(db) != SQLITE_OK)
    return {};
  std::string last;
  if (SettingsStmt read =
          PrepareSettingsStatement(db.get(), "SELECT type FROM flag1 WHERE name = 'laststart'")) {
    while (sqlite3_step(read.get()) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(read.get(), 0));
      last = text ? text : "";  // up to a first zero byte, as a C text
    }
  }
  if (SettingsStmt write =
          PrepareSettingsStatement(db.get(), "UPDATE flag1 SET type = ?1 WHERE name = 'laststart'");
      write && BindSettingsText(write.get(), 1, now)) {
    sqlite3_step(write.get());
  }
  return last;
}

// The leading decimal number of a text, as atoi reads it (clamped instead of overflowing).
int64_t LeadingNumber(const std::string& text) {
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<int64_t>(value);
}

}  // namespace

DeviceFacts GatherDeviceFacts() {
  DeviceFacts facts;
  const InterfaceLists lists = ReadInterfaceLists();
  facts.ip_list = lists.ipv4;
  facts.mac_list = lists.mac;
  const DiskSerials disks = ReadDiskSerials();
  facts.uuid = MachineId(lists.mac, disks.first, GetCPUID());
  facts.os_version = GetMacos();
  facts.engine_version = GetUserAgent();
  facts.computer_name = ComputerName();
  facts.disk_serials = disks.all;
  facts.platform_serial = getmbsn();
  return facts;
}

std::string WriteReportJson(const std::map<std::string, std::string>& members) {
  return WriteJsonObject(members);
}

std::string VitalityFlag(const std::optional<std::string>& laststart, int64_t now) {
  if (!laststart || laststart->empty())
    return "1";
  return now - LeadingNumber(*laststart) < kVitalitySeconds ? "0" : "1";
}

DeviceReports WriteDeviceReports(const DeviceFacts& facts,
                                 const std::string& external_address,
                                 int64_t now,
                                 const std::string& vitality) {
  // The members of each text in ascending byte order of their names.
  const std::string identify = std::to_string(now);
  DeviceReports reports;
  reports.maccollect = WriteOrderedJson({
      {"action", "1"},
      {"externalip", external_address},
      {"identify", identify},
      {"ip", facts.ip_list},
      {"mac", facts.mac_list},
      {"ov", facts.os_version},
      {"ovdetails", "MacOS"},
      {"sv", facts.engine_version},
      {"uuid", facts.uuid},
      {"vitality", vitality},
  });
  reports.deviceinfo = WriteOrderedJson({
      {"device_id", facts.uuid},
      {"device_ip", facts.ip_list},
      {"device_ipv6", facts.ip_list},
      {"device_name", facts.computer_name},
      {"device_type", "MacOS"},
      {"disk", facts.disk_serials},
      {"mac", facts.mac_list},
      {"os", facts.os_version},
      {"sn", facts.platform_serial},
  });
  reports.behaviorlog2 = WriteOrderedJson({
      {"device", facts.ip_list},
      {"event_data", ""},
      {"event_name", "start_app"},
      {"uuid", facts.uuid},
  });
  return reports;
}

DeviceReports BuildDeviceReportsAt(const std::string& external_address, int64_t now) {
  const DeviceFacts facts = GatherDeviceFacts();
  const std::string laststart = ExchangeLaststart(std::to_string(now));
  const std::string vitality =
      VitalityFlag(laststart.empty() ? std::nullopt : std::optional(laststart), now);
  return WriteDeviceReports(facts, external_address, now, vitality);
}

DeviceReports BuildDeviceReports(const std::string& external_address) {
  return BuildDeviceReportsAt(external_address, static_cast<int64_t>(std::time(nullptr)));
}
