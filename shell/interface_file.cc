/*
 * Loads a window and its content container from a GtkBuilder file in the resource folder. On
 * failure it reports to stderr and returns an empty result.
 */
#include "shell/interface_file.h"

#include <cstdio>

#include "base/res_path.h"

InterfaceWindow LoadInterfaceWindow(const std::string& name) {
  const std::string path = GetResPath() + name + ".ui";
  g_autoptr(GtkBuilder) builder = gtk_builder_new();
  g_autoptr(GError) error = nullptr;
  if (!gtk_builder_add_from_file(builder, path.c_str(), &error)) {
    std::fprintf(stderr, "Velmora: cannot load %s: %s\n", path.c_str(), error->message);
    return {};
  }
  GObject* window = gtk_builder_get_object(builder, "window");
  GObject* content = gtk_builder_get_object(builder, "content");
  // The type checks are also false for null, so an object missing from the file is caught here
  // too.
  if (!GTK_IS_WINDOW(window) || !GTK_IS_CONTAINER(content)) {
    std::fprintf(stderr, "Velmora: %s lacks the window or its content\n", path.c_str());
    return {};
  }
  // The builder's reference goes with it; a top-level window stays alive on its own.
  return {GTK_WINDOW(window), GTK_WIDGET(content)};
}
