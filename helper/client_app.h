// The application objects of the helper's sub-processes and how their kind is chosen.
#pragma once

#include "include/cef_app.h"
#include "include/cef_command_line.h"

namespace client {

// The kind of sub-process, from the "type" switch. 2 is never produced.
enum ProcessKind {
  Browser = 0,
  Renderer = 1,
  Other = 3,
};

// Base of the helper's application objects. Leaves reference counting to its subclasses.
class ClientApp : public CefApp {
 public:
  ClientApp() = default;

  // Browser without a "type" switch; Renderer when its value is exactly "renderer"
  // (case matters); Other for any other value, the empty one included.
  static ProcessKind GetProcessType(CefRefPtr<CefCommandLine> command_line);
};

}  // namespace client
