// Where a download goes: directly in the user's download folder, under the last path
// component of the name a server or page suggested.
#pragma once

#include <string>

// The last path component of name ('/' and '\' both separate); "download" when nothing
// usable is left (empty, ".", "..").
std::string DownloadFileName(const std::string& name);

// folder + "/" + DownloadFileName(suggested).
std::string DownloadTargetPath(const std::string& folder, const std::string& suggested);

// The user's download folder (XDG_DOWNLOAD_DIR of the user's directories), created when
// missing; "~/Downloads" when the user has none configured.
std::string UserDownloadFolder();
