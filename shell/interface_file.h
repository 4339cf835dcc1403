// Windows described by the bundle's GtkBuilder interface files.
#pragma once

#include <gtk/gtk.h>

#include <string>

// The top-level "window" of Resources/<name>.ui and its "content" container, where the
// window's browser or web view goes.
struct InterfaceWindow {
  GtkWindow* window = nullptr;
  GtkWidget* content = nullptr;
};

// Loads the interface file; prints why and answers an empty result when the file cannot
// be read or lacks either object.
InterfaceWindow LoadInterfaceWindow(const std::string& name);
