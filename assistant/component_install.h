// Installing and removing the bank's security components and USB-key drivers.
//
// A component's packages are the `installer` entries of the stored configuration's items
// of that type. A package is installed from the Resources folder when a copy with the
// configured MD5 digest is there, and otherwise downloaded into a private temporary file of
// the Resources folder (its MD5 taken as it arrives), and only when the digest matches put
// in place under the last path component of the name the server suggests. A download that
// fails its digest, is cut short or cannot be written is removed and never installed. Each
// install runs the installer tool (deployment setting "installer_tool", Debian's dpkg by
// default) through `auther` on a thread of its own, with the arguments "--install",
// <package path>; the assistant page gets a callback after each block of the tool's output,
// and install_failed('<package file name>') when the tool could not be started or did not
// end with status 0. An uninstall runs a shipped package of the Resources folder the same
// way, on the main thread, which it blocks until the tool has ended.
//
// Entry points run on the main thread; callbacks that a page has gone before go nowhere.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/script_sink.h"

class StagedFile;

struct InstallerEntry {
  std::string local;  // download address
  std::string md5;    // expected digest
  std::string name;   // file name in the Resources folder
};

// The installers of the stored configuration's items whose type is `type` (exact text),
// in document order.
std::vector<InstallerEntry> InstallersOfType(const std::string& type);

// The shipped uninstall package of a component type, if it has one.
std::optional<std::string> UninstallPackage(std::string_view params);

// The installer tool's arguments for a package path.
std::vector<std::string> InstallerArguments(const std::string& package_path);

// "change_software": val "0" uninstalls the component `params`; any other val downloads
// and installs every package of that type. Callbacks "Software_Page()" go to `assistant`.
void ChangeSoftware(const std::string& params,
                    const std::string& val,
                    std::weak_ptr<ScriptSink> assistant);

// "fix_sys" (single false) and "fix_sys_single" (single true): every package of type
// `params`, from a verified local copy or after a download ("set_progress(50)" to `page`
// once saved). Callbacks fix_all_callback('<params>','<type>') or
// fix_single_callback('<params>','<type>') go to `assistant`.
void FixSys(const std::string& params,
            const std::string& type,
            bool single,
            std::weak_ptr<ScriptSink> page,
            std::weak_ptr<ScriptSink> assistant);

// Offered: as "fix_sys" with tag `type` for component `params`, always downloading. true.
bool fixSysType(const std::string& type,
                const std::string& params,
                std::weak_ptr<ScriptSink> page,
                std::weak_ptr<ScriptSink> assistant);

// Runs the installer on a shipped package on the calling thread ("Software_Page()").
void uninstall(const std::string& package, std::weak_ptr<ScriptSink> assistant);

// Puts a downloaded package in place: under the server's name made safe
// (ServerFileName) in the Resources folder, only when its MD5 is `md5`. The file name when
// it was put in place; nullopt (a file of that name left as it was) for a bad name, a
// digest that differs or a failed rename. Calls `saved` (may be empty) once the download
// has been dealt with, unless the name is bad or the package could not be put in place.
std::optional<std::string> PlaceVerifiedPackage(StagedFile& body,
                                                std::string_view suggested_name,
                                                const std::string& md5,
                                                const std::function<void()>& saved);
