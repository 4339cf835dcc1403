// Where a download goes: directly in the user's download folder, under the last path
// component of the name a server or page suggested.
#pragma once

#include <string>

// The last path component of name ('/' and '\' both separate); "download" when nothing
// usable is left (empty, ".", "..").
std::string DownloadFileName(const std::string& name);

// folder + "/" + DownloadFileName(suggested).
std::string DownloadTargetPath(const std::string& folder, const std::string& suggested);

// The user's download folder as UserDownloadDir() names it (never the home folder itself
// nor "/"), created when missing.
std::string UserDownloadFolder();
