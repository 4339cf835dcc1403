// A stand-in for a USB-key vendor library, for the demo and the tests.
//
// Its token lives in a small state file of "key = value" lines: the file that
// VELMORA_DEMO_KEY_STATE names, else "demo-key.state" beside the library. A key prefixed
// with the library's family ("hdzb.", "ft3000.", "wd.", "ft.") applies to that library only
// and wins over the plain key. Keys and their defaults when absent:
//   keytype        GetKeyType's answer (-1: this library does not answer)
//   inserted       1 when a token is plugged in (0)
//   serial         the token's serial; empty: GetKeySN fails ("")
//   sn_value_size  how many bytes GetKeySN writes to its first output (4): 4 writes the
//                  serial's length as a 32-bit integer, any other size (at most 4096) that
//                  many bytes of 'Z', as a vendor whose value is of another kind would
//   locked         1 when the token is locked (0)
//   cert_valid     1 when its certificate is valid (0)
//   env_complete   1 when its environment is complete (0)
//   cert_data      the certificate data text ("")
//   drivers        the drivers text; empty: DriversInstalled answers false ("")
//   pin, token_name, token_password   the token's PIN, name and name password ("")
// Every call reads the file afresh; ChangePIN and SetTokenName write it back.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "assistant/usb_key_vendor.h"

#define DEMO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

std::string Trim(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos)
    return {};
  const size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

std::string StatePath() {
  if (const char* path = std::getenv("VELMORA_DEMO_KEY_STATE"); path && *path)
    return path;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&StatePath), &info) && info.dli_fname) {
    std::string self = info.dli_fname;
    const size_t slash = self.find_last_of('/');
    if (slash != std::string::npos)
      return self.substr(0, slash + 1) + "demo-key.state";
  }
  return "demo-key.state";
}

Lines ReadState() {
  Lines lines;
  std::ifstream in(StatePath());
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos)
      continue;
    lines.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }
  return lines;
}

std::string FamilyKey(const std::string& key) {
  return std::string(VELMORA_DEMO_KEY_FAMILY) + "." + key;
}

std::string Get(const std::string& key, const std::string& fallback = {}) {
  const Lines lines = ReadState();
  for (const std::string& name : {FamilyKey(key), key}) {
    for (const auto& [k, v] : lines) {
      if (k == name)
        return v;
    }
  }
  return fallback;
}

bool Flag(const std::string& key) {
  return std::atoi(Get(key, "0").c_str()) != 0;
}

// Sets key (the family's own line when the file has one) and writes the file atomically.
[[maybe_unused]] bool Put(const std::string& key, const std::string& value) {
  Lines lines = ReadState();
  std::string target = key;
  for (const auto& line : lines) {
    if (line.first == FamilyKey(key))
      target = FamilyKey(key);
  }
  bool replaced = false;
  for (auto& line : lines) {
    if (line.first == target) {
      line.second = value;
      replaced = true;
    }
  }
  if (!replaced)
    lines.emplace_back(target, value);
  const std::string path = StatePath();
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    for (const auto& [k, v] : lines)
      out << k << " = " << v << "\n";
    if (!out.flush())
      return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

void CopyText(const std::string& text, char* out, size_t size) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

bool SerialMatches(const char* serial) {
  return serial && Get("serial") == serial;
}

}  // namespace

DEMO_EXPORT int64_t CheckKeyInsert() {
  return Flag("inserted") ? 0 : 1;
}

DEMO_EXPORT int32_t GetKeySN(void* value, char* serial) {
  const std::string text = Get("serial");
  if (!Flag("inserted") || text.empty())
    return 1;
  CopyText(text, serial, vendor_key::kTextBufferSize);
  const long size = std::strtol(Get("sn_value_size", "4").c_str(), nullptr, 10);
  if (!value || size <= 0 || size > 4096)
    return 0;
  if (size == 4) {
    const auto length = static_cast<int32_t>(std::strlen(serial));
    std::memcpy(value, &length, sizeof(length));
  } else {
    std::memset(value, 'Z', static_cast<size_t>(size));
  }
  return 0;
}

DEMO_EXPORT void CheckKeyLock(const char* serial, uint8_t* unlocked) {
  if (SerialMatches(serial) && unlocked)
    *unlocked = Flag("locked") ? 0 : 1;
}

#ifndef VELMORA_DEMO_KEY_PARTIAL
// The partial build (a library that lacks functions) stops here.

DEMO_EXPORT int32_t GetKeyType() {
  return std::atoi(Get("keytype", "-1").c_str());
}

DEMO_EXPORT int32_t CheckKeyCert(const char* serial) {
  return SerialMatches(serial) && Flag("cert_valid") ? 0 : 1;
}

DEMO_EXPORT int64_t CheckKeyEnv() {
  return Flag("env_complete") ? 0 : 1;
}

DEMO_EXPORT void CheckKeyCertData(const char* serial, char* data) {
  if (SerialMatches(serial))
    CopyText(Get("cert_data"), data, vendor_key::kTextBufferSize);
}

DEMO_EXPORT bool DriversInstalled(char* text) {
  const std::string drivers = Get("drivers");
  if (drivers.empty())
    return false;
  CopyText(drivers, text, vendor_key::kTextBufferSize);
  return true;
}

DEMO_EXPORT int32_t ChangePIN(const char* old_pin, const char* new_pin, char* output) {
  if (!Flag("inserted") || !old_pin || !new_pin || Get("pin") != old_pin || !*new_pin)
    return -1;
  if (!Put("pin", new_pin))
    return -2;
  if (output)
    CopyText("ok", output, vendor_key::kTextBufferSize);
  return 0;
}

DEMO_EXPORT int32_t SetTokenName(const char* name, const char* password) {
  if (!Flag("inserted") || !name || !password || Get("token_password") != password)
    return -1;
  return Put("token_name", name) ? 0 : -2;
}

#endif
