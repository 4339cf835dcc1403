// ViewController::resizeImage1: an image scaled to fill a size, centred and cropped.
#include <cairo.h>
#include <gdk/gdk.h>

#include <algorithm>
#include <memory>

#include "assistant/view/view_controller.h"

namespace {

struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

}  // namespace

void GdkPixbufUnref::operator()(GdkPixbuf* pixbuf) const {
  g_object_unref(pixbuf);
}

// static
GdkPixbufPtr ViewController::resizeImage1(GdkPixbuf* image, int width, int height) {
  if (!image || width <= 0 || height <= 0)
    return nullptr;
  const int source_width = gdk_pixbuf_get_width(image);
  const int source_height = gdk_pixbuf_get_height(image);
  if (source_width <= 0 || source_height <= 0)
    return nullptr;
  const bool alpha = gdk_pixbuf_get_has_alpha(image);
  const std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
      cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return nullptr;
  {
    const std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
    // The larger ratio makes the scaled image cover the whole size; the part that overflows
    // lies equally on both sides and is cut off (the offsets may fall inside a pixel).
    const double scale = std::max(static_cast<double>(width) / source_width,
                                  static_cast<double>(height) / source_height);
    cairo_translate(cr.get(), (width - source_width * scale) / 2,
                    (height - source_height * scale) / 2);
    cairo_scale(cr.get(), scale, scale);
    gdk_cairo_set_source_pixbuf(cr.get(), image, 0, 0);
    // Resampling at the image's own edges holds its border pixels instead of fading them
    // into transparency.
    cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
    // A copy at full opacity: the image's pixels, its alpha included, replace the
    // destination's.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr.get());
  }
  cairo_surface_flush(surface.get());
  return GdkPixbufPtr(gdk_pixbuf_get_from_surface(surface.get(), 0, 0, width, height));
}
