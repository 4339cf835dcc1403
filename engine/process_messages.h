// Process messages over WebKit user messages, and the engine's own messages between the
// two sides.
#pragma once

#include "include/cef_process_message.h"

// Both WebKit interfaces (the UI process's and the web extension's) name these types; the
// declarations below let either side include this header.
typedef struct _WebKitUserMessage WebKitUserMessage;
typedef struct _WebKitWebView WebKitWebView;

namespace engine {

// User-message names. Application messages travel as kProcessMessage with "(sav)"
// parameters; the others are the engine's own.
inline constexpr char kProcessMessage[] = "velmora:process-message";
inline constexpr char kConsoleMessage[] = "velmora:console";
// Browser process → every web process: the routed URL prefixes ("as").
inline constexpr char kRoutePrefixesMessage[] = "velmora:route-prefixes";

// Browser process: sends a message to the renderer of the view's page.
void SendProcessMessageToPage(WebKitWebView* view, CefRefPtr<CefProcessMessage> message);

// Reads an application message from a user message; null for anything else.
CefRefPtr<CefProcessMessage> ProcessMessageFromUserMessage(WebKitUserMessage* message);

// A new floating user message that carries the process message.
WebKitUserMessage* UserMessageFromProcessMessage(CefRefPtr<CefProcessMessage> message);

}  // namespace engine
