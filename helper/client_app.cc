#include "helper/client_app.h"

#include <string>

namespace client {
namespace {
const char kProcessType[] = "type";
const char kRendererProcess[] = "renderer";
}  // namespace

ProcessKind ClientApp::GetProcessType(CefRefPtr<CefCommandLine> command_line) {
  if (!command_line || !command_line->HasSwitch(kProcessType))
    return Browser;
  const std::string process_type = command_line->GetSwitchValue(kProcessType).ToString();
  if (process_type == kRendererProcess)
    return Renderer;
  return Other;
}

}  // namespace client
