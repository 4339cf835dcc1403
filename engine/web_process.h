// The engine's side inside a web process: it attaches the application's render-process
// handler to the WebKit web extension and turns page, frame and message events into its
// callbacks.
#pragma once

#include "include/cef_app.h"

typedef struct _WebKitUserMessage WebKitUserMessage;
typedef struct _WebKitWebPage WebKitWebPage;

namespace engine {

class WebProcess {
 public:
  // Attaches to args.web_extension. False when it is missing or already attached.
  static bool Attach(const CefMainArgs& args,
                     CefRefPtr<CefCommandLine> command_line,
                     CefRefPtr<CefApp> application);
  // True once attached: the module must then stay loaded.
  static bool Attached();
  // Hands an application message from the browser process (a message of its own or the
  // reply to one of the page's) to the render-process handler. False for other messages.
  static bool DeliverFromBrowser(WebKitWebPage* page, WebKitUserMessage* message);
};

}  // namespace engine
