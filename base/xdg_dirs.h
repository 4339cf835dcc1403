// The user's folders as the XDG base-directory and user-dirs conventions name them, read
// afresh at every call (GLib keeps its own answers for the life of the process).
#pragma once

#include <string>

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
std::string UserConfigHome();

// The download folder: XDG_DOWNLOAD_DIR of "<config home>/user-dirs.dirs" ("$HOME/..."
// or an absolute path), else $HOME/Downloads. Never the home folder itself (what
// xdg-user-dirs writes for a missing folder) nor "/": $HOME/Downloads in their place. No
// trailing "/"; the folder may not exist yet.
std::string UserDownloadDir();
