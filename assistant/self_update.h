// Self-update: the bank's configuration lists releases (`appinfo`/`detect`: package
// address `remote`, digest `md5` of the release's executable, `type` "0" optional); when
// the installed executable (deployment setting "installed_executable") differs from a
// release, the user is asked, and on consent the package is downloaded into the XDG
// download folder and opened with the desktop's default handler for its type.
//
// Everything runs on the main thread. The shell provides the main window's parts through
// SelfUpdateHooks.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "assistant/modal_alert.h"

struct SelfUpdateHooks {
  std::shared_ptr<ModalAlerts> alerts;     // questions and notices
  std::function<void()> close_assistant;   // close the assistant window
  std::function<void()> startdownloadgif;  // the title bar's indicator
  std::function<void()> stopdownloadgif;
  std::function<void(const std::string&)> execute_js;  // a script in the bank page
  // Opens a file with the desktop's default handler; default: GIO (as xdg-open does).
  std::function<void(const std::string& path)> open_file;
};

// Installs the hooks (the shell, once the main window exists; tests).
void SetSelfUpdateHooks(SelfUpdateHooks hooks);

// The automatic check, once when the assistant window has loaded: fetches the
// configuration, stores it and, when automatic updates are on or the interval has run out,
// writes "lastUpdateTime" and walks the releases.
void checkUpdate();

// The check on request (the bank page's "checkupdate"): walks the stored configuration's
// releases at once and says when the client is up to date.
void CheckUpdateNow();

// "check_updata_self": works out whether an optional release differs and the interval has
// run out; shows nothing, sends nothing, changes nothing.
void CheckUpdateSelf();

// Whether the update interval (row "cycle", days; 1 = always) has run out since the row
// "update_time".
bool isOutUpdateCycle();

// The update question for a package address; mandatory offers no "否".
void UpdateSelf(const std::string& address, bool mandatory);

// Opens a file with the desktop's default application for its type (GIO). false when no
// application is registered or it cannot be started.
bool OpenWithDefaultHandler(const std::string& path);
