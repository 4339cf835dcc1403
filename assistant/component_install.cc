#include "assistant/component_install.h"

#include <fcntl.h>
#include <glib.h>

#include <array>
#include <thread>
#include <utility>

#include "assistant/auther.h"
#include "assistant/config_document.h"
#include "assistant/downloader.h"
#include "assistant/file_util.h"
#include "assistant/main_thread.h"
#include "assistant/privileged/package_staging.h"
#include "assistant/privileged/request_check.h"
#include "assistant/privileged/unique_fd.h"
#include "assistant/script_literal.h"
#include "assistant/staged_file.h"
#include "assistant/system_log.h"
#include "base/deployment_settings.h"
#include "base/res_path.h"
#include "base/user_data.h"

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kUninstallPackages = {{
    {"safe", "uninstall_safe.pkg"},
    {"sign", "uninstall_sign.pkg"},
    {"0", "uninstall_ft.pkg"},
    {"1", "uninstall_wq.pkg"},
    {"2", "uninstall_hdzb.pkg"},
}};

// Downloaded packages are written into the user's data folder (without its trailing "/"):
// the Resources folder when the user may write it.
std::string PackageFolder() {
  std::string folder = GetUserDataPath();
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  return folder;
}

// The log line of a failed package download, saying what failed ("change_software" also
// logs the error code as "nserror %ld").
void LogDownloadFailure(const std::string& address, const DownloadError& error) {
  AssistantLog("download of %s failed: %s", address.c_str(), error.message.c_str());
}

// Runs the installer on a package (a downloaded one in the user's data folder, a shipped
// one in the Resources folder), on the calling thread. The package is handed to the
// runner open, with the digest it was checked against (md5; the digest of what was opened
// for a shipped package that has none), so that the tool runs on a checked copy of
// exactly these bytes and no name is looked up as root. A tool that could not be started
// or did not end with status 0 has failed: the assistant page is told with
// install_failed('<package file name>') after the run's other callbacks.
void RunInstaller(const std::string& package,
                  const std::string& callback,
                  const std::weak_ptr<ScriptSink>& assistant,
                  const std::string& md5 = "") {
  auther->Set_jsStr(assistant);
  const auto args = InstallerArguments(package);
  const privileged::UniqueFd opened(::open(package.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  const HandedPackage handed{opened.get(),
                             md5.empty() ? privileged::DescriptorMD5(opened.get()) : md5, package};
  int exit_code = Auther::kToolEndUnknown;
  const bool started =
      auther->executeCommandSynced(velmora::ReadSettingOr(velmora::setting::kInstallerTool, ""),
                                   &args, callback, opened.valid() ? &handed : nullptr, &exit_code);
  if (started && exit_code == 0)
    return;
  const std::string name = LastPathComponent(package);
  AssistantLog("the install of %s failed", name.c_str());
  const std::string failed = "install_failed(" + ScriptLiteral(name, '\'') + ")";
  RunOnMainThreadAndWait([&] {
    if (auto page = assistant.lock())
      page->Perform(failed);
  });
}

void InstallOnThread(std::string name,
                     std::string callback,
                     std::weak_ptr<ScriptSink> assistant,
                     std::string md5) {
  std::thread([name = std::move(name), callback = std::move(callback),
               assistant = std::move(assistant), md5 = std::move(md5)] {
    RunInstaller(GetUserDataPath() + name, callback, assistant, md5);
  }).detach();
}

std::string FixCallback(bool single, const std::string& params, const std::string& type) {
  return std::string(single ? "fix_single_callback(" : "fix_all_callback(") +
         ScriptLiteral(params, '\'') + "," + ScriptLiteral(type, '\'') + ")";
}

// Downloads and installs one package of "fix_sys" / "fix_sys_single".
void DownloadAndFix(const InstallerEntry& entry,
                    const std::string& params,
                    const std::string& type,
                    bool single,
                    std::weak_ptr<ScriptSink> page,
                    std::weak_ptr<ScriptSink> assistant) {
  Downloader::Create()->asynchronousDownloadToFile(
      entry.local, PackageFolder(),
      [local = entry.local](const DownloadError& error) { LogDownloadFailure(local, error); },
      [md5 = entry.md5, params, type, single, page, assistant](StagedFile& body,
                                                               const std::string& name) {
        const auto saved = PlaceVerifiedPackage(body, name, md5, [&page] {
          if (auto sink = page.lock())
            sink->Perform("set_progress(50)");
        });
        if (saved)
          InstallOnThread(*saved, FixCallback(single, params, type), assistant, md5);
      });
}

void Fix(const std::string& params,
         const std::string& type,
         bool single,
         bool look_locally,
         const std::weak_ptr<ScriptSink>& page,
         const std::weak_ptr<ScriptSink>& assistant) {
  for (const InstallerEntry& entry : InstallersOfType(params)) {
    const std::string local = GetUserDataPath() + entry.name;
    if (look_locally && !entry.name.empty() && FindFile(local) &&
        getFileMD5WithPath(local) == entry.md5) {
      InstallOnThread(entry.name, FixCallback(single, params, type), assistant, entry.md5);
      continue;
    }
    DownloadAndFix(entry, params, type, single, page, assistant);
  }
}

}  // namespace

std::vector<InstallerEntry> InstallersOfType(const std::string& type) {
  std::vector<InstallerEntry> taken;
  for (const auto& item : ReadStoredConfig().Root().Children("item")) {
    if (item.Attribute("type") != type)
      continue;
    for (const auto& installer : item.Children("installer"))
      taken.push_back(
          {installer.Attribute("local"), installer.Attribute("md5"), installer.Value()});
  }
  return taken;
}

std::optional<std::string> UninstallPackage(std::string_view params) {
  for (const auto& [type, package] : kUninstallPackages) {
    if (type == params)
      return std::string(package);
  }
  return std::nullopt;
}

std::vector<std::string> InstallerArguments(const std::string& package_path) {
  return {privileged::kInstallWord, package_path};
}

std::optional<std::string> PlaceVerifiedPackage(StagedFile& body,
                                                std::string_view suggested_name,
                                                const std::string& md5,
                                                const std::function<void()>& saved) {
  const auto name = ServerFileName(suggested_name);
  if (!name)
    return std::nullopt;
  // The digest was taken of the bytes as they were written; a package that fails it is
  // never put in place, so a good file of the same name stays.
  const bool verified = body.Md5Hex() == md5;
  if (verified && !body.PutInPlace(*name)) {
    AssistantLog("package %s cannot be saved: %s; not installed", name->c_str(),
                 g_strerror(body.error()));
    return std::nullopt;
  }
  if (saved)
    saved();
  if (!verified) {
    AssistantLog("package %s failed its digest check; not installed", name->c_str());
    return std::nullopt;
  }
  return *name;
}

void ChangeSoftware(const std::string& params,
                    const std::string& val,
                    std::weak_ptr<ScriptSink> assistant) {
  if (val == "0") {
    if (const auto package = UninstallPackage(params))
      uninstall(*package, assistant);
    return;
  }
  for (const InstallerEntry& entry : InstallersOfType(params)) {
    Downloader::Create()->asynchronousDownloadToFile(
        entry.local, PackageFolder(),
        [local = entry.local](const DownloadError& error) {
          AssistantLog("nserror %ld", static_cast<long>(error.code));
          LogDownloadFailure(local, error);
        },
        [md5 = entry.md5, assistant](StagedFile& body, const std::string& name) {
          if (const auto saved = PlaceVerifiedPackage(body, name, md5, {}))
            InstallOnThread(*saved, "Software_Page()", assistant, md5);
        });
  }
}

void FixSys(const std::string& params,
            const std::string& type,
            bool single,
            std::weak_ptr<ScriptSink> page,
            std::weak_ptr<ScriptSink> assistant) {
  Fix(params, type, single, true, page, assistant);
}

bool fixSysType(const std::string& type,
                const std::string& params,
                std::weak_ptr<ScriptSink> page,
                std::weak_ptr<ScriptSink> assistant) {
  Fix(params, type, false, false, page, assistant);
  return true;
}

void uninstall(const std::string& package, std::weak_ptr<ScriptSink> assistant) {
  RunInstaller(GetResPath() + package, "Software_Page()", assistant);
}
