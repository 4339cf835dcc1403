#include "shell/download_target.h"

#include <glib.h>
#include <glib/gstdio.h>

std::string DownloadFileName(const std::string& name) {
  size_t slash = name.find_last_of("/\\");
  std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  if (last.empty() || last == "." || last == "..")
    return "download";
  return last;
}

std::string DownloadTargetPath(const std::string& folder, const std::string& suggested) {
  std::string path = folder;
  if (path.empty() || path.back() != '/')
    path += '/';
  return path + DownloadFileName(suggested);
}

std::string UserDownloadFolder() {
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::string folder;
  if (configured && *configured) {
    folder = configured;
  } else {
    char* fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
    folder = fallback;
    g_free(fallback);
  }
  g_mkdir_with_parents(folder.c_str(), 0700);
  return folder;
}
