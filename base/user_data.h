// Where the user's own state lives: the settings database, the stored configuration, the
// downloaded packages and the web engine's data.
//
// A bundle the user may write (a build of a checkout, a per-user install) keeps it in its
// Resources folder, as it always did. A system bundle (root's, which the user may not
// write) cannot: there the state goes to "$XDG_DATA_HOME/velmora/" (default
// "$HOME/.local/share/velmora/"), a folder of the user's alone (0700), which is pre-filled
// from the bundle when first used (the shipped settings database). VELMORA_RESOURCES
// (tests, relocated data) names the folder for both.
#pragma once

#include <string>

// The folder of the user's state, with a trailing "/".
std::string GetUserDataPath();

// The user's own folder for the deployment settings of a system bundle:
// "$XDG_CONFIG_HOME/velmora/" (default "$HOME/.config/velmora/").
std::string GetUserConfigPath();
