// A test build of the renderer module: before running the helper's entry exactly as the
// real module does, it writes the command line it was handed, the process kind worked out
// from it and the entry's result to the file named by VELMORA_PROBE_OUTPUT.
#include <webkit2/webkit-web-extension.h>

#include <cstdio>
#include <string>
#include <vector>

#include "helper/client_app.h"
#include "helper/extension_arguments.h"
#include "helper/run_main.h"

extern "C" __attribute__((visibility("default"))) void
webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                               const GVariant* user_data) {
  static std::vector<std::string> arguments;
  static std::vector<char*> argv;
  arguments = client::ArgumentsFromInitializationData(user_data);
  argv = client::ArgvFor(arguments);

  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->InitFromArgv(static_cast<int>(arguments.size()), argv.data());
  int kind = client::ClientApp::GetProcessType(line);

  int result =
      client::RunMain(static_cast<int>(arguments.size()), argv.data(), extension, user_data);

  const char* path = g_getenv("VELMORA_PROBE_OUTPUT");
  if (!path)
    return;
  std::string report;
  for (const std::string& arg : arguments)
    report += "arg " + arg + "\n";
  report += "kind " + std::to_string(kind) + "\n";
  report += "type " + line->GetSwitchValue("type").ToString() + "\n";
  report += "result " + std::to_string(result) + "\n";
  std::string partial = std::string(path) + ".partial";
  if (g_file_set_contents(partial.c_str(), report.data(), static_cast<gssize>(report.size()),
                          nullptr)) {
    std::rename(partial.c_str(), path);
  }
}
