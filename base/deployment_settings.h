// Deployment settings: the addresses, secrets and tools that differ between deployments.
//
// They live in one settings file, "velmora.conf" in the bundle's root folder (or the
// file the environment variable VELMORA_SETTINGS names; for a system bundle, which holds
// none, the user's own "$XDG_CONFIG_HOME/velmora/velmora.conf"), as "key = value" lines; "#"
// starts a comment line. An environment variable VELMORA_<KEY> (the key in upper case)
// overrides the file. The file is read afresh at every call, so a changed key takes
// effect without a restart. Only a regular file is read: anything else in its place (a
// named pipe, a device, a folder) counts as no file, with a line on standard error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Keys in use.
namespace setting {
inline constexpr std::string_view kStartUrl = "start_url";            // bank login page
inline constexpr std::string_view kServerBase = "server_base";        // assistant server, ends "/"
inline constexpr std::string_view kGatewayId = "gateway_id";          // "X-GW-APP-ID" value
inline constexpr std::string_view kReachabilityHost = "reachability_host";
inline constexpr std::string_view kArchivePassword = "archive_password";       // res.pak
inline constexpr std::string_view kConfigPrivateKey = "config_private_key";    // DER file path
inline constexpr std::string_view kReportToken = "report_token";
inline constexpr std::string_view kReportBase = "report_base";        // device reports, ends "/"
inline constexpr std::string_view kInstallerTool = "installer_tool";
inline constexpr std::string_view kInstalledExecutable = "installed_executable";
// The installed privileged helper that pkexec starts (default
// /usr/libexec/velmora/velmora-privileged-helper).
inline constexpr std::string_view kPrivilegedHelper = "privileged_helper";
// Test values of the USB-key queries that rename the token and change its PIN.
inline constexpr std::string_view kTestTokenName = "test_token_name";
inline constexpr std::string_view kTestTokenPassword = "test_token_password";
inline constexpr std::string_view kTestOldPin = "test_old_pin";
inline constexpr std::string_view kTestNewPin = "test_new_pin";
// Origins besides the start page's whose frames may use the pages' bridge (space- or
// comma-separated URLs or origins), the largest bridge message a page may send, and what
// a page's messages not yet handled by the main program may hold together.
inline constexpr std::string_view kBridgeOrigins = "bridge_origins";
inline constexpr std::string_view kBridgeMaxMessageBytes = "bridge_max_message_bytes";
inline constexpr std::string_view kBridgeMaxPendingBytes = "bridge_max_pending_bytes";
}  // namespace setting

// The settings file in use: $VELMORA_SETTINGS, else "<bundle>/velmora.conf" when the
// bundle has one, else the user's "$XDG_CONFIG_HOME/velmora/velmora.conf".
std::string SettingsFilePath();

// The value of key, or nullopt when neither the environment nor the file has it.
std::optional<std::string> ReadSetting(std::string_view key);

// The value of key, or fallback.
std::string ReadSettingOr(std::string_view key, std::string_view fallback);

// A path setting: relative values are taken from the settings file's folder.
std::optional<std::string> ReadPathSetting(std::string_view key);

}  // namespace velmora
