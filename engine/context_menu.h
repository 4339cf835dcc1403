// A browser's context menus: the web engine's menu becomes a model the client may change
// (OnBeforeContextMenu); the client's items call OnContextMenuCommand when chosen.
#pragma once

#include <webkit2/webkit2.h>

namespace engine {

class BrowserHostImpl;

// The "context-menu" signal of a browser's view.
gboolean OnViewContextMenu(WebKitWebView* view,
                           WebKitContextMenu* menu,
                           GdkEvent* event,
                           WebKitHitTestResult* hit,
                           gpointer browser);

}  // namespace engine
