// Platform types of the engine layer on Linux (GTK 3).
#pragma once

#include "include/cef_string.h"
#include "include/internal/cef_types.h"

// A GtkWidget*: the container a browser is placed in, or the widget that shows it.
typedef void* CefWindowHandle;
// A GdkEvent* of the event being handled, or null.
typedef void* CefEventHandle;

// The process's arguments, handed to CefExecuteProcess and CefInitialize.
struct CefMainArgs {
  CefMainArgs() = default;
  CefMainArgs(int argc_arg, char** argv_arg) : argc(argc_arg), argv(argv_arg) {}
  CefMainArgs(int argc_arg, char** argv_arg, void* web_extension_arg)
      : argc(argc_arg), argv(argv_arg), web_extension(web_extension_arg) {}

  int argc = 0;
  char** argv = nullptr;
  // Inside a web process: the WebKitWebExtension* the engine's renderer side attaches
  // to. Null in every other process.
  void* web_extension = nullptr;
  // Inside a web process: the extension's initialization data (a const GVariant*) as the
  // browser process's engine prepared it.
  const void* web_extension_data = nullptr;
};

// Where and how a browser's view is created.
class CefWindowInfo {
 public:
  // Places the view as a child of parent_window, a GtkContainer. The view fills the
  // container; bounds are kept for reference.
  void SetAsChild(CefWindowHandle parent, const CefRect& rect) {
    parent_window = parent;
    bounds = rect;
  }

  CefString window_name;
  CefRect bounds;
  // The container of the view; null makes the engine create a top-level window.
  CefWindowHandle parent_window = nullptr;
  int windowless_rendering_enabled = 0;
  // Filled in by the engine: the widget that shows the browser.
  CefWindowHandle window = nullptr;
};
