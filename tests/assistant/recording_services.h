// An AssistantServices stand-in that records every call as one line of text and answers
// with values a test sets.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "assistant/assistant_services.h"

// Each override passes its name and plain arguments, joined by spaces, to the private Call, which
// appends the line to calls, so calls keeps the order in which the methods ran. Tests set the
// public fields first and compare calls afterwards, so changing the wording of a line breaks those
// comparisons. The ScriptSink arguments are never written to; at most a line notes that one has
// expired.
class RecordingServices : public AssistantServices {
 public:
  std::vector<std::string> calls;
  std::string macos = "12.6.1";
  std::string useragent = "2.50.6";
  DeviceReports reports{R"({"a":"1"})", R"({"b":"2"})", R"({"c":"3"})"};
  int key = -1;
  // Shared answer of ChangePIN and SetTokenName; nullopt until a test sets it.
  std::optional<bool> pin_result;
  std::optional<std::string> key_info;
  int login_items = 0;  // innerdeleteautostart removes one per call while any remain

  std::string GetMacos() override { return Call("GetMacos"), macos; }
  std::string GetUserAgent() override { return Call("GetUserAgent"), useragent; }
  // An empty address still leaves the separating space, so the recorded line is then
  // "BuildDeviceReports ".
  DeviceReports BuildDeviceReports(const std::string& address) override {
    return Call("BuildDeviceReports " + address), reports;
  }
  int GetKey() override { return Call("GetKey"), key; }
  std::optional<bool> ChangePIN(const std::string& o, const std::string& n) override {
    return Call("ChangePIN " + o + " " + n), pin_result;
  }
  std::optional<bool> SetTokenName(const std::string& name) override {
    return Call("SetTokenName " + name), pin_result;
  }
  std::optional<std::string> GetKeyInfo(int which) override {
    return Call("GetKeyInfo " + std::to_string(which)), key_info;
  }
  void ListenKey(std::weak_ptr<ScriptSink> page) override {
    Call(std::string("ListenKey") + (page.expired() ? " (no page)" : ""));
  }
  void CheckSoftwarePage(const std::string& params, ScriptSink&) override {
    Call("CheckSoftwarePage " + params);
  }
  void CheckSys(const std::string& params, ScriptSink&) override { Call("CheckSys " + params); }
  void CheckKeyAndSys(int type, ScriptSink&) override {
    Call("CheckKeyAndSys " + std::to_string(type));
  }
  void ChangeSoftware(const std::string& params,
                      const std::string& val,
                      std::weak_ptr<ScriptSink> assistant) override {
    Call("ChangeSoftware " + params + " " + val + (assistant.expired() ? " (no page)" : ""));
  }
  // One expired sink is enough for the suffix, and the line doesn't tell which: "FixSys a b single
  // (no page)".
  void FixSys(const std::string& params,
              const std::string& type,
              bool single,
              std::weak_ptr<ScriptSink> page,
              std::weak_ptr<ScriptSink> assistant) override {
    Call("FixSys " + params + " " + type + (single ? " single" : "") +
         (page.expired() || assistant.expired() ? " (no page)" : ""));
  }
  void CheckUpdateSelf() override { Call("CheckUpdateSelf"); }
  void AutoStart() override { Call("AutoStart"); }
  // The call that finds nothing left is recorded too: with login_items at 2 the answers are true,
  // true, false, and calls gains three lines.
  bool innerdeleteautostart() override {
    Call("innerdeleteautostart");
    if (login_items == 0)
      return false;
    --login_items;
    return true;
  }
  // Keeps only the first 40 bytes, so a long data URL doesn't fill the record.
  void simplewriteFIle(const std::string& data_url) override {
    Call("simplewriteFIle " + data_url.substr(0, 40));
  }

 private:
  // Takes no lock, so calls must not be used from two threads at once.
  void Call(std::string line) { calls.push_back(std::move(line)); }
};
