#include "shell/resource_setup.h"

#include <string>

#include "include/cef_request_routing.h"
#include "include/cef_task.h"
#include "base/deployment_settings.h"
#include "base/res_path.h"
#include "shell/vorn_archive_provider.h"

namespace {
constexpr char kCachePrefix[] = "http://cache/";
}  // namespace

void SetupResourceManager(CefRefPtr<CefResourceManager> resource_manager) {
  if (!resource_manager)
    return;
  if (!CefCurrentlyOn(TID_IO)) {
    // The cache's http addresses must reach the client's hooks instead of the network;
    // declared here, at once, so it holds before the first browser exists.
    CefRegisterRoutedUrlPrefix(kCachePrefix);
    CefPostTask(TID_IO, [resource_manager] { SetupResourceManager(resource_manager); });
    return;
  }
  const std::string res_path = GetResPath();
  // The password is a deployment secret, read from the settings, never from the source.
  const std::string password =
      velmora::ReadSettingOr(velmora::setting::kArchivePassword, std::string());
  resource_manager->AddProvider(
      new VornArchiveProvider("browser://local", res_path + "res.pak", password), 1, std::string());
  CefRegisterRoutedUrlPrefix(kCachePrefix);
  resource_manager->AddDirectoryProvider(kCachePrefix, res_path + "cache", 1, std::string());
}
