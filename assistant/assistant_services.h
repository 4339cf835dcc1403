// The machine-facing work behind the assistant pages' commands, as the script-message
// dispatcher reaches it.
//
// The dispatcher parses a page's message and routes each command here; one method per
// command (or per value the dispatcher turns into its own callback). `page` is the sink of
// the page that asked; `assistant` is the assistant window's page, which receives the
// installer's progress whichever page asked. Every method runs on the main thread; work
// that completes later keeps what it needs and calls back on the main thread.
//
// The program's implementation is SystemServices (assistant/system_services.*); tests give
// the dispatcher a recording stand-in.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "assistant/script_sink.h"

// The three device report texts, compact JSON each.
struct DeviceReports {
  std::string maccollect;
  std::string deviceinfo;
  std::string behaviorlog2;
};

class AssistantServices {
 public:
  virtual ~AssistantServices() = default;

  // Device information: "getmacos", "GetUserAgent".
  virtual std::string GetMacos() = 0;
  virtual std::string GetUserAgent() = 0;

  // Device reports ("deviceinfo"): the three texts for the page's external address; also
  // updates the row "laststart".
  virtual DeviceReports BuildDeviceReports(const std::string& external_address) = 0;

  // USB key: the attached key's type (0 FT, 1 WD, 2 HDZB, -1 none).
  virtual int GetKey() = 0;
  // "change_pin" / "change_token_name": true on success, false on failure, nothing when no
  // key library is loaded or it lacks the function.
  virtual std::optional<bool> ChangePIN(const std::string& oldpin, const std::string& newpin) = 0;
  virtual std::optional<bool> SetTokenName(const std::string& newname) = 0;
  // "getkeyinfo": the result text of the query `which` selects; nothing when it gives none.
  virtual std::optional<std::string> GetKeyInfo(int which) = 0;
  // "lisener_key": the USB device watchers.
  virtual void ListenKey(std::weak_ptr<ScriptSink> page) = 0;

  // Component status check; each sends its own callbacks to `page`.
  virtual void CheckSoftwarePage(const std::string& params, ScriptSink& page) = 0;  // "check_Software_Page"
  virtual void CheckSys(const std::string& params, ScriptSink& page) = 0;           // "check_sys"
  // "check_keyandsys" for a key of type `key_type` (not -1): sends "set_keyandsys(...)".
  virtual void CheckKeyAndSys(int key_type, ScriptSink& page) = 0;

  // Installs ("change_software", "fix_sys", "fix_sys_single").
  virtual void ChangeSoftware(const std::string& params, const std::string& val,
                              std::weak_ptr<ScriptSink> assistant) = 0;
  virtual void FixSys(const std::string& params, const std::string& type, bool single,
                      std::weak_ptr<ScriptSink> page, std::weak_ptr<ScriptSink> assistant) = 0;

  // Self-update ("check_updata_self").
  virtual void CheckUpdateSelf() = 0;

  // Start at login ("setautostart", "deleteautostart", the settings save).
  virtual void AutoStart() = 0;
  // Removes one login item of the application; false when there was none to remove.
  virtual bool innerdeleteautostart() = 0;

  // Page downloads: a data URL that the blob reader posted ("ReadBlobFile").
  virtual void simplewriteFIle(const std::string& data_url) = 0;
};
