// The three device report texts that the assistant's page sends to the bank ("deviceinfo"):
// the collection record, the device record and the start event, each a compact JSON object
// of string members in ascending byte order of their names, on one line without a final
// line feed. In strings, the quotation mark, the backslash and control characters are
// escaped (\b \f \n \r \t, others \u00XX); every other byte, UTF-8 included, is written
// unchanged.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "assistant/assistant_services.h"

// The machine's facts that the reports carry, each gathered once per report set.
struct DeviceFacts {
  std::string uuid;             // getuuid
  std::string ip_list;          // GetOnlyIPList
  std::string mac_list;         // GetNicInfo
  std::string os_version;       // GetMacos
  std::string engine_version;   // GetUserAgent
  std::string computer_name;    // ComputerName
  std::string disk_serials;     // getharddisksn
  std::string platform_serial;  // getmbsn
};
DeviceFacts GatherDeviceFacts();

// A JSON object of string members, written as described above.
std::string WriteReportJson(const std::map<std::string, std::string>& members);

// "1" unless the row "laststart" held a non-empty text whose leading decimal number lies
// less than 86401 seconds before `now`.
std::string VitalityFlag(const std::optional<std::string>& laststart, int64_t now);

// The three texts for fixed facts, external address, time stamp and flag.
DeviceReports WriteDeviceReports(const DeviceFacts& facts,
                                 const std::string& external_address,
                                 int64_t now,
                                 const std::string& vitality);

// "deviceinfo" at time `now`: reads the row "laststart" for the flag, writes `now` to it, and
// builds the three texts from freshly gathered facts.
DeviceReports BuildDeviceReportsAt(const std::string& external_address, int64_t now);
// The same at the current time.
DeviceReports BuildDeviceReports(const std::string& external_address);
