// The program's AssistantServices: each method calls the free function of the same name in
// the area that does the work (USB key, device facts, component checks and installs,
// self-update, start at login, page downloads).
#pragma once

#include "assistant/assistant_services.h"

class SystemServices : public AssistantServices {
 public:
  std::string GetMacos() override;
  std::string GetUserAgent() override;
  DeviceReports BuildDeviceReports(const std::string& external_address) override;
  int GetKey() override;
  std::optional<bool> ChangePIN(const std::string& oldpin, const std::string& newpin) override;
  std::optional<bool> SetTokenName(const std::string& newname) override;
  std::optional<std::string> GetKeyInfo(int which) override;
  void ListenKey(std::weak_ptr<ScriptSink> page) override;
  void CheckSoftwarePage(const std::string& params, ScriptSink& page) override;
  void CheckSys(const std::string& params, ScriptSink& page) override;
  void CheckKeyAndSys(int key_type, ScriptSink& page) override;
  void ChangeSoftware(const std::string& params,
                      const std::string& val,
                      std::weak_ptr<ScriptSink> assistant) override;
  void FixSys(const std::string& params,
              const std::string& type,
              bool single,
              std::weak_ptr<ScriptSink> page,
              std::weak_ptr<ScriptSink> assistant) override;
  void CheckUpdateSelf() override;
  void AutoStart() override;
  bool innerdeleteautostart() override;
  void simplewriteFIle(const std::string& data_url) override;
};
