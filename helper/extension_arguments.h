// The renderer command line that the browser process hands every web process, read back
// from the web extension's initialization data.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

namespace client {

// The argument vector carried by initialization data of type "(asa{sv})" or "as"; empty
// for anything else.
std::vector<std::string> ArgumentsFromInitializationData(const GVariant* data);

// A NULL-terminated argv view of arguments (valid while arguments lives).
std::vector<char*> ArgvFor(std::vector<std::string>& arguments);

}  // namespace client
