/*
 * Forwards the service interface to global functions and keeps no state of its own, so results,
 * including nullopt, reach the caller as the functions gave them. The leading :: on each call
 * matters: without it the name would find the member first and the method would call itself
 * without end.
 */
#include "assistant/system_services.h"

#include "assistant/auto_start.h"
#include "assistant/component_check.h"
#include "assistant/component_install.h"
#include "assistant/device_info.h"
#include "assistant/device_reports.h"
#include "assistant/page_downloads.h"
#include "assistant/self_update.h"
#include "assistant/usb_key.h"
#include "assistant/usb_watcher.h"

// Each method hands its work to the free function of the same name in its own area.
// clang-format off
std::string SystemServices::GetMacos() { return ::GetMacos(); }
std::string SystemServices::GetUserAgent() { return ::GetUserAgent(); }
DeviceReports SystemServices::BuildDeviceReports(const std::string& external_address) { return ::BuildDeviceReports(external_address); }
int SystemServices::GetKey() { return ::GetKey(); }
// Works on the vendor library that an earlier GetKey or GetKeyInfo left loaded; with none loaded
// the answer is nullopt, which differs from false, a change the library refused.
std::optional<bool> SystemServices::ChangePIN(const std::string& oldpin, const std::string& newpin) { return ::ChangePIN(oldpin, newpin); }
std::optional<bool> SystemServices::SetTokenName(const std::string& newname) { return ::SetTokenName(newname); }
std::optional<std::string> SystemServices::GetKeyInfo(int which) { return ::GetKeyInfo(which); }
// The weak pointer is moved along, so this layer does not keep the page alive.
void SystemServices::ListenKey(std::weak_ptr<ScriptSink> page) { ::ListenKey(std::move(page)); }
void SystemServices::CheckSoftwarePage(const std::string& params, ScriptSink& page) { ::CheckSoftwarePage(params, page); }
void SystemServices::CheckSys(const std::string& params, ScriptSink& page) { ::CheckSys(params, page); }
void SystemServices::CheckKeyAndSys(int key_type, ScriptSink& page) { ::CheckKeyAndSys(key_type, page); }
void SystemServices::ChangeSoftware(const std::string& params, const std::string& val, std::weak_ptr<ScriptSink> assistant) { ::ChangeSoftware(params, val, std::move(assistant)); }
// Both sinks are taken by value and moved on, while the strings are passed as references that hold
// only for the call.
void SystemServices::FixSys(const std::string& params, const std::string& type, bool single, std::weak_ptr<ScriptSink> page, std::weak_ptr<ScriptSink> assistant) { ::FixSys(params, type, single, std::move(page), std::move(assistant)); }
void SystemServices::CheckUpdateSelf() { ::CheckUpdateSelf(); }
void SystemServices::AutoStart() { ::AutoStart(); }
bool SystemServices::innerdeleteautostart() { return ::innerdeleteautostart(); }
void SystemServices::simplewriteFIle(const std::string& data_url) { ::simplewriteFIle(data_url); }
// clang-format on
