/*
 * Compares the installed executable's digest with the releases in the stored configuration and, on
 * consent, downloads and opens a package. checkUpdate refreshes the configuration before the walk,
 * while CheckUpdateNow walks what is already stored; both reach UpdateSelf through ReleaseWalk.
 * The window, the questions and the page scripts are reached through one shared set of hooks,
 * which has to be installed before a check can ask anything.
 */
#include "assistant/self_update.h"

#include <gio/gio.h>

#include <ctime>
#include <memory>

#include "assistant/config_decrypt.h"
#include "assistant/config_document.h"
#include "assistant/config_update.h"
#include "assistant/downloader.h"
#include "assistant/file_util.h"
#include "assistant/settings_store.h"
#include "assistant/staged_file.h"
#include "assistant/system_log.h"
#include "base/xdg_dirs.h"
#include "base/deployment_settings.h"

namespace {

// The one instance is built on first use and shared by all functions here. The download callbacks
// read it when they run, so they see the hooks installed at that moment.
SelfUpdateHooks& Hooks() {
  static SelfUpdateHooks hooks;
  return hooks;
}

std::string Now() {
  return std::to_string(static_cast<long long>(std::time(nullptr)));
}

std::string InstalledDigest() {
  return getFileMD5WithPath(
      velmora::ReadPathSetting(velmora::setting::kInstalledExecutable).value_or(""));
}

// Without installed alerts the answer is -1. Callers go on only with 0, the first button, so a
// missing hook never counts as consent.
int Ask(const AlertSpec& alert) {
  const auto alerts = Hooks().alerts;
  return alerts ? alerts->RunModal(alert) : -1;
}

void RunInBankPage(const char* script) {
  if (Hooks().execute_js)
    Hooks().execute_js(script);
}

// Scheme, host and port of an address, or "" when it is not an absolute http(s) address.
std::string Origin(const std::string& address) {
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri)
    return "";
  // The getters return pointers into `uri`, so the parts are copied before it is released.
  std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  int port = g_uri_get_port(uri);
  g_uri_unref(uri);
  if ((scheme != "http" && scheme != "https") || host.empty())
    return "";
  if (port < 0)
    port = scheme == "https" ? 443 : 80;
  return scheme + "://" + host + ":" + std::to_string(port);
}

// The release walk; `on_request` shows the up-to-date notice.
void ReleaseWalk(bool on_request) {
  for (const auto& app : ReadStoredConfig().Root().Children("appinfo")) {
    for (const auto& detect : app.Children("detect")) {
      const std::string remote = detect.Attribute("remote");
      const std::string md5 = detect.Attribute("md5");
      const std::string type = detect.Attribute("type");
      // The digest is computed afresh for each release. A type other than "0" makes the update
      // mandatory.
      if (InstalledDigest() != md5) {
        UpdateSelf(remote, type != "0");
      } else if (on_request) {
        if (Ask({"信息", "当前客户端为最新版本，无需升级", {"是"}, false}) != 0)
          return;
      }
    }
  }
}

}  // namespace

void SetSelfUpdateHooks(SelfUpdateHooks hooks) {
  Hooks() = std::move(hooks);
}

bool isOutUpdateCycle() {
  const int cycle = getUpdateStrategy();
  if (cycle == 1)
    return true;
  long long last = 0;
  const std::string text = getLastUpdateTime();
  // With no stored time `last` stays 0, so the count runs from 1970 and exceeds any ordinary
  // cycle.
  if (!text.empty())
    last = std::strtoll(text.c_str(), nullptr, 10);
  // The difference of two 64-bit times needs 65 bits; in 128 every stored time gives the
  // exact count of days (rounded toward zero).
  const __int128 days =
      (static_cast<__int128>(std::time(nullptr)) - static_cast<__int128>(last)) / 86400;
  // The cycle must be exceeded, not just reached: with a cycle of 7, an age of 7 days 23 hours
  // counts as 7 and gives false; 8 full days give true.
  return days > cycle;
}

void checkUpdate() {
  // A failed fetch does nothing: the stored configuration stays and no question appears.
  Downloader::Create()->asynchronousDownload(
      ConfigAddress(), [](const DownloadError&) {},
      [](std::string_view body, const std::string& name) {
        // A body that cannot be decrypted is not saved, and the walk below then uses the
        // configuration stored earlier.
        if (const auto document = DecryptConfig(body))
          SaveConfigDocument(*document, name);
        if (isAutoUpdate() != 0 || isOutUpdateCycle()) {
          // Written before the walk, so the time is recorded whatever the user answers.
          ModifyType("lastUpdateTime", Now());
          ReleaseWalk(false);
        }
      });
}

void CheckUpdateNow() {
  ReleaseWalk(true);
}

void CheckUpdateSelf() {
  for (const auto& app : ReadStoredConfig().Root().Children("appinfo")) {
    for (const auto& detect : app.Children("detect")) {
      if (InstalledDigest() != detect.Attribute("md5") && detect.Attribute("type") == "0")
        (void)isOutUpdateCycle();  // the pages expect nothing back
    }
  }
}

void UpdateSelf(const std::string& address, bool mandatory) {
  AlertSpec question{"信息", "检测到新版本，是否升级？", {"是"}, false};
  if (!mandatory)
    question.buttons.push_back("否");
  // Records that the question was put, not that an update took place; a refusal leaves the new
  // time too.
  ModifyType("update_time", Now());
  if (Ask(question) != 0)
    return;
  // The package is opened with the system's installer, so it must come from the bank's
  // own assistant server.
  const std::string server = Origin(velmora::ReadSettingOr(velmora::setting::kServerBase, ""));
  // The empty test matters because Origin returns "" for unusable addresses, and two such results
  // would compare equal. Scheme, host and port must all match; the path may differ.
  if (server.empty() || Origin(address) != server) {
    AssistantLog("update package %s is not on the assistant server; not fetched", address.c_str());
    return;
  }
  // Reached only after consent and the origin check, so a refused package leaves the window and
  // the indicator untouched.
  if (Hooks().close_assistant)
    Hooks().close_assistant();
  if (Hooks().startdownloadgif)
    Hooks().startdownloadgif();
  RunInBankPage("showupdatetips();");
  // The package goes to a private temporary file of the download folder as it arrives and
  // takes its name only once it has arrived whole.
  const std::string folder = UserDownloadDir();
  g_mkdir_with_parents(folder.c_str(), 0755);
  Downloader::Create()->asynchronousDownloadToFile(
      address, folder,
      [](const DownloadError& error) {
        AssistantLog("nserror %ld ", static_cast<long>(error.code));
        AssistantLog("update download failed: %s", error.message.c_str());
        // Both outcomes stop the indicator before the page hears the result, matching the start
        // above.
        if (Hooks().stopdownloadgif)
          Hooks().stopdownloadgif();
        RunInBankPage("updateerror();");
      },
      [](StagedFile& body, const std::string& suggested) {
        if (Hooks().stopdownloadgif)
          Hooks().stopdownloadgif();
        const auto name = ServerFileName(suggested);
        // A package that cannot be saved under its name is a failed update, and nothing is
        // opened.
        if (!name || !body.Sync() || !body.PutInPlace(*name)) {
          AssistantLog("update package \"%s\" cannot be saved: %s", suggested.c_str(),
                       name ? g_strerror(body.error()) : "no usable file name");
          RunInBankPage("updateerror();");
          return;
        }
        RunInBankPage("layer.closeAll();");
        // Built from the staged file's own folder, so the path names the place where the package
        // was just put.
        const std::string path = body.folder() + "/" + *name;
        if (Hooks().open_file)
          Hooks().open_file(path);
        else
          OpenWithDefaultHandler(path);
      });
}

bool OpenWithDefaultHandler(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  // The launcher takes a URI, not a path. The string is a separate allocation, so `file` can be
  // released at once, but `uri` must live until after the launch and be freed on both outcomes.
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  GError* error = nullptr;
  // Success means that a handler was launched, not that it has finished with the file.
  const gboolean ok = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  if (!ok) {
    AssistantLog("cannot open %s: %s", path.c_str(), error ? error->message : "no handler");
    g_clear_error(&error);
  }
  g_free(uri);
  return ok;
}
