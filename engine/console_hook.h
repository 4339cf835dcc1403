// Console lines and uncaught errors of a document, reported from the web process to the
// browser process (WebKit tells the browser process about neither).
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace engine {

// Installs the reporting hooks into a document's script context before any of the page's
// scripts runs. Each report reaches the browser process as a console message of the page.
void InstallConsoleHook(JSCContext* context, WebKitWebExtension* extension, WebKitWebPage* page);

}  // namespace engine
