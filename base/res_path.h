// Where the bundle lies on disk.
#pragma once

#include <string>

// The bundle's Resources folder with a trailing "/": "<bundle>/Resources/", where the
// running executable is "<bundle>/bin/<name>". The environment variable
// VELMORA_RESOURCES, when set, names the folder instead (tests, relocated data).
std::string GetResPath();

// The bundle's root folder with a trailing "/" (the parent of bin/), or "" when the
// executable's path cannot be worked out.
std::string GetBundlePath();

// Text after the last "/" of the address cut at its first "?"; the whole cut text when it
// has no "/" or ends in "/".
std::string getresname(const std::string& url);
