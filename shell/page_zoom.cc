/*
 * Turns a zoom index into a level, so 100 gives 0.0 and 150 gives 2.0, unless the address is
 * exempt.
 */
#include "shell/page_zoom.h"

double ZoomLevelForIndex(int index) {
  return (index - 100) / 25.0;
}

double PageZoomLevel(const std::string& main_url, const std::function<int()>& read_index) {
  if (main_url.starts_with("browser://local") || main_url.find("/video2/") != std::string::npos)
    return 0.0;
  // Without a reader the index is 0, which gives -4.0.
  return ZoomLevelForIndex(read_index ? read_index() : 0);
}
