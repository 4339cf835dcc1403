// resizeImage1: the source fills the new size, scaled uniformly by the larger ratio,
// centred, the overflow cropped, its pixels copied as they are. Read back pixel by pixel.
//
// The sources are linear ramps (red grows with x, green with y), which scaling (bilinear
// interpolation, or averaging when reducing) keeps exact, and which beyond the source's own
// borders holds the border pixel. So every pixel of the result has a value that
// follows from where the uniform scale and the centring put it, and a result shifted,
// stretched or cropped by one pixel differs by several levels.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "assistant/view/view_controller.h"
#include "gtest/gtest.h"

namespace {

struct Ramp {
  int width, height;
  int step_x, step_y;  // levels per source pixel
  int base = 20;
  int blue = 77;
  int alpha = -1;  // -1: no alpha channel
};

GdkPixbufPtr MakeRamp(const Ramp& r) {
  GdkPixbufPtr image(gdk_pixbuf_new(GDK_COLORSPACE_RGB, r.alpha >= 0, 8, r.width, r.height));
  const int channels = gdk_pixbuf_get_n_channels(image.get());
  const int stride = gdk_pixbuf_get_rowstride(image.get());
  guchar* pixels = gdk_pixbuf_get_pixels(image.get());
  for (int y = 0; y < r.height; ++y) {
    for (int x = 0; x < r.width; ++x) {
      guchar* p = pixels + y * stride + x * channels;
      p[0] = static_cast<guchar>(r.base + r.step_x * x);
      p[1] = static_cast<guchar>(r.base + r.step_y * y);
      p[2] = static_cast<guchar>(r.blue);
      if (r.alpha >= 0)
        p[3] = static_cast<guchar>(r.alpha);
    }
  }
  return image;
}

// The ramp's value at the centre of result pixel `d`, in one direction: the source
// coordinate there (pixel centres at i + 0.5), held at the source's border pixels.
double Expected(int d, double scale, double offset, int size, int step, int base) {
  const double u = (d + 0.5 - offset) / scale - 0.5;
  return base + step * std::clamp(u, 0.0, static_cast<double>(size - 1));
}

struct Case {
  const char* what;
  Ramp source;
  int width, height;
  double scale;  // the larger ratio
  double offset_x, offset_y;
};

TEST(ResizeImageTest, FillsCentresAndCropsPixelByPixel) {
  const Case cases[] = {
      // Wider than the size: both sides cropped, columns 18..29 remain.
      {"wider", {48, 12, 5, 9}, 12, 12, 1.0, -18, 0},
      // An odd overflow: the cut falls in the middle of a source pixel on both sides.
      {"wider by an odd amount", {45, 10, 5, 9}, 10, 10, 1.0, -17.5, 0},
      {"taller", {12, 48, 9, 5}, 12, 12, 1.0, 0, -18},
      {"wider and reduced", {64, 16, 3, 9}, 16, 8, 0.5, -8, 0},
      {"same ratio", {16, 8, 9, 9}, 32, 16, 2.0, 0, 0},
      {"same size", {16, 8, 9, 9}, 16, 8, 1.0, 0, 0},
      {"upscaled and cropped", {8, 4, 30, 30}, 24, 24, 6.0, -12, 0},
      {"one pixel", {1, 1, 0, 0, 200}, 7, 5, 7.0, 0, -1},
      {"semi-transparent copied as it is", {48, 12, 5, 9, 20, 77, 128}, 12, 12, 1.0, -18, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GdkPixbufPtr source = MakeRamp(c.source);
    const GdkPixbufPtr result = ViewController::resizeImage1(source.get(), c.width, c.height);
    ASSERT_TRUE(result);
    ASSERT_EQ(gdk_pixbuf_get_width(result.get()), c.width);
    ASSERT_EQ(gdk_pixbuf_get_height(result.get()), c.height);
    const bool alpha = c.source.alpha >= 0;
    ASSERT_EQ(gdk_pixbuf_get_has_alpha(result.get()), alpha);
    const int channels = gdk_pixbuf_get_n_channels(result.get());
    const int stride = gdk_pixbuf_get_rowstride(result.get());
    const guchar* pixels = gdk_pixbuf_get_pixels(result.get());
    int mismatches = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const guchar* p = pixels + y * stride + x * channels;
        const double red =
            Expected(x, c.scale, c.offset_x, c.source.width, c.source.step_x, c.source.base);
        const double green =
            Expected(y, c.scale, c.offset_y, c.source.height, c.source.step_y, c.source.base);
        // Semi-transparent pixels pass through premultiplied alpha: one level either way.
        const bool ok = std::abs(p[0] - red) <= 1.5 && std::abs(p[1] - green) <= 1.5 &&
                        std::abs(p[2] - c.source.blue) <= 1 && (!alpha || p[3] == c.source.alpha);
        if (!ok && ++mismatches <= 5) {
          ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << int(p[0]) << "," << int(p[1])
                        << "," << int(p[2]) << (alpha ? "," + std::to_string(p[3]) : "")
                        << "; expected about " << red << "," << green << "," << c.source.blue;
        }
      }
    }
  }
}

TEST(ResizeImageTest, NothingForAnEmptyImageOrSize) {
  const GdkPixbufPtr source = MakeRamp({4, 4, 1, 1});
  EXPECT_FALSE(ViewController::resizeImage1(nullptr, 4, 4));
  EXPECT_FALSE(ViewController::resizeImage1(source.get(), 0, 4));
  EXPECT_FALSE(ViewController::resizeImage1(source.get(), 4, -1));
}

}  // namespace
