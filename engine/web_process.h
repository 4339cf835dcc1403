// The engine's side inside a web process: it attaches the application's render-process
// handler to the WebKit web extension and turns page, frame and message events into its
// callbacks.
#pragma once

#include "include/cef_app.h"

namespace engine {

class WebProcess {
 public:
  // Attaches to args.web_extension. False when it is missing or already attached.
  static bool Attach(const CefMainArgs& args,
                     CefRefPtr<CefCommandLine> command_line,
                     CefRefPtr<CefApp> application);
  // True once attached: the module must then stay loaded.
  static bool Attached();
};

}  // namespace engine
