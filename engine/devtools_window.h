// The developer tools of a browser: WebKit's inspector, always in a top-level window of
// its own rather than a pane of the inspected page's window.
#pragma once

#include <webkit2/webkit2.h>

namespace engine {

// Shows the inspector of view, in its own window.
void ShowInspectorWindow(WebKitWebView* view);

}  // namespace engine
