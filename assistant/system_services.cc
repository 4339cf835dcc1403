#include "assistant/system_services.h"

#include "assistant/assistant_log.h"

namespace {
void NotBuilt(const char* work) {
  AssistantLog(std::string(work) + ": not built yet");
}
}  // namespace

// One line per piece of work, so each is wired in by replacing its line.
// clang-format off
std::string SystemServices::GetMacos() { NotBuilt("system version"); return {}; }
std::string SystemServices::GetUserAgent() { NotBuilt("web engine version"); return {}; }
DeviceReports SystemServices::BuildDeviceReports(const std::string&) { NotBuilt("device reports"); return {}; }
int SystemServices::GetKey() { NotBuilt("USB key type"); return -1; }
std::optional<bool> SystemServices::ChangePIN(const std::string&, const std::string&) { NotBuilt("USB key PIN change"); return std::nullopt; }
std::optional<bool> SystemServices::SetTokenName(const std::string&) { NotBuilt("USB key token name"); return std::nullopt; }
std::optional<std::string> SystemServices::GetKeyInfo(int) { NotBuilt("USB key query"); return std::nullopt; }
void SystemServices::ListenKey(std::weak_ptr<ScriptSink>) { NotBuilt("USB device watcher"); }
void SystemServices::CheckSoftwarePage(const std::string&, ScriptSink&) { NotBuilt("component status check"); }
void SystemServices::CheckSys(const std::string&, ScriptSink&) { NotBuilt("component status check"); }
void SystemServices::CheckKeyAndSys(int, ScriptSink&) { NotBuilt("key driver status check"); }
void SystemServices::ChangeSoftware(const std::string&, const std::string&, std::weak_ptr<ScriptSink>) { NotBuilt("component install and uninstall"); }
void SystemServices::FixSys(const std::string&, const std::string&, bool, std::weak_ptr<ScriptSink>, std::weak_ptr<ScriptSink>) { NotBuilt("component repair"); }
void SystemServices::CheckUpdateSelf() { NotBuilt("self-update check"); }
void SystemServices::AutoStart() { NotBuilt("start at login"); }
bool SystemServices::innerdeleteautostart() { NotBuilt("start at login removal"); return false; }
void SystemServices::simplewriteFIle(const std::string&) { NotBuilt("page downloads"); }
// clang-format on
