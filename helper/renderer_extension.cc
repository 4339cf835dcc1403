// Velmora_Helper_renderer: the web engine loads this module into every web process of
// the bank browser. It rebuilds the renderer command line the browser process prepared
// and runs the helper's entry with it.
#include <webkit2/webkit-web-extension.h>

#include <string>
#include <vector>

#include "helper/extension_arguments.h"
#include "helper/run_main.h"

extern "C" __attribute__((visibility("default"))) void
webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                               const GVariant* user_data) {
  // The arguments must outlive the call: the engine keeps the command line it was given.
  static std::vector<std::string> arguments;
  static std::vector<char*> argv;
  arguments = client::ArgumentsFromInitializationData(user_data);
  argv = client::ArgvFor(arguments);
  client::RunMain(static_cast<int>(arguments.size()), argv.data(), extension, user_data);
}
