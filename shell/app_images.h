// The application's images: the pictures under "<Resources>/images/", looked up by name.
#pragma once

#include <string>

typedef struct _GdkPixbuf GdkPixbuf;

// A new reference to the image called `name` ("<name>.svg", else "<name>.png"), drawn at
// its own size; null when there is none of that name or it cannot be read.
GdkPixbuf* ImageNamed(const std::string& name);
