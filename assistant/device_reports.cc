#include "assistant/device_reports.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "assistant/device_info.h"
#include "assistant/settings_store.h"

namespace {

constexpr int64_t kVitalitySeconds = 86401;

void AppendJsonString(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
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
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[7];
          std::snprintf(escaped, sizeof(escaped), "\\u%04X", static_cast<unsigned char>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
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
  std::string out = "{";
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

std::string VitalityFlag(const std::optional<std::string>& laststart, int64_t now) {
  if (!laststart || laststart->empty())
    return "1";
  return now - LeadingNumber(*laststart) < kVitalitySeconds ? "0" : "1";
}

DeviceReports WriteDeviceReports(const DeviceFacts& facts,
                                 const std::string& external_address,
                                 int64_t now,
                                 const std::string& vitality) {
  DeviceReports reports;
  reports.maccollect = WriteReportJson({
      {"action", "1"},
      {"externalip", external_address},
      {"identify", std::to_string(now)},
      {"ip", facts.ip_list},
      {"mac", facts.mac_list},
      {"ov", facts.os_version},
      {"ovdetails", "MacOS"},
      {"sv", facts.engine_version},
      {"uuid", facts.uuid},
      {"vitality", vitality},
  });
  reports.deviceinfo = WriteReportJson({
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
  reports.behaviorlog2 = WriteReportJson({
      {"device", facts.ip_list},
      {"event_data", ""},
      {"event_name", "start_app"},
      {"uuid", facts.uuid},
  });
  return reports;
}

DeviceReports BuildDeviceReportsAt(const std::string& external_address, int64_t now) {
  const DeviceFacts facts = GatherDeviceFacts();
  std::string laststart;
  GetSetting("laststart", laststart);
  const std::string vitality =
      VitalityFlag(laststart.empty() ? std::nullopt : std::optional(laststart), now);
  ModifyType("laststart", std::to_string(now));
  return WriteDeviceReports(facts, external_address, now, vitality);
}

DeviceReports BuildDeviceReports(const std::string& external_address) {
  return BuildDeviceReportsAt(external_address, static_cast<int64_t>(std::time(nullptr)));
}
