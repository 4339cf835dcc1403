/*
 * Builds download paths by reducing a suggested name to its last component and joining that to a
 * folder.
 */
#include "shell/download_target.h"

#include <glib.h>
#include <glib/gstdio.h>

#include "base/xdg_dirs.h"

// For example, "a/b\c.pdf" gives "c.pdf", while "docs/" leaves an empty component and gives
// "download".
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
  const std::string folder = UserDownloadDir();
  // Missing parent folders are made too, open to the user alone.
  g_mkdir_with_parents(folder.c_str(), 0700);
  return folder;
}
