#include "shell/main_settings.h"

#include "base/user_data.h"

void FillMainSettings(CefRefPtr<CefCommandLine> command_line, CefSettings& settings) {
  // No program of the system sets up a sandbox, so none is asked for.
  settings.no_sandbox = 1;
  settings.chrome_runtime = command_line->HasSwitch("enable-chrome-runtime") ? 1 : 0;
  // The profile (cookies, cache, local storage) lives with the user's state: the bundle's
  // Resources folder, or the user's data folder for a system bundle.
  settings.cache_path = GetUserDataPath();
  settings.product_version = "Chrome/91.0.4472.101 ZandriBrowser/1.0.0.3";
  settings.locale = "zh-CN";
  // Written with an underscore, unlike the locale.
  settings.accept_language_list = "zh_CN";
}
