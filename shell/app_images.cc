#include "shell/app_images.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "base/res_path.h"

GdkPixbuf* ImageNamed(const std::string& name) {
  // A name is a plain file name: nothing outside the images folder is read.
  if (name.empty() || name.find('/') != std::string::npos || name.starts_with('.'))
    return nullptr;
  const std::string base = GetResPath() + "images/" + name;
  for (const char* extension : {".svg", ".png"}) {
    const std::string path = base + extension;
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR))
      continue;
    if (GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), nullptr))
      return image;
  }
  return nullptr;
}
