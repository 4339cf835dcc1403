// What the main window decides without a window: whether a close asks first, the zoom
// level of a zoom index on a page, where the title bar's items sit, and which changes of
// the window's size are resizes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The settings row "close" as the close check last read it; "1" (ask) until a read
// succeeds.
extern std::string closeBouuon;

// Reads every "close" row of the settings database into closeBouuon (the last row wins; a
// row without a value reads as empty text) and answers whether it is exactly "1", that is
// whether a close asks before quitting. A database or row that cannot be read leaves
// closeBouuon as it was.
bool checkclosestatus();

// The zoom level for a zoom index (50..200 percent) on the page at `url`: (index - 100) /
// 25. Nothing for an index outside that range, on the local pages ("browser://local/")
// and on "/video2/" pages, whose zoom stays as it is.
std::optional<double> ZoomLevelForIndex(int index, std::string_view url);

// Where the title bar's items sit in a title bar `width` wide: the settings, help, home
// and reload buttons at 20, 40, 60 and 80 from its right end, the download indicator at
// 100 until the window has been resized and at 140 from then on.
struct TitlebarPlaces {
  int setting;
  int help;
  int home;
  int refresh;
  int indicator;
};
TitlebarPlaces TitlebarItemPlaces(int width, bool resized);

// Tells the main window's resizes from the sizes the window system reports. The size the
// window has when it first comes on screen is its size at load, whatever happened to it
// before (a window manager may fit it to the screen while it maps it); from then on every
// change of its width, its height or both is a resize. Moves are not.
class WindowResizes {
 public:
  // The window system reports the window's size; true when this is a resize.
  bool Configured(int width, int height);
  // The window came on screen with this size. Later appearances change nothing.
  void Shown(int width, int height);
  // Whether the window has been resized since it first came on screen.
  bool resized() const { return resized_; }

 private:
  bool shown_ = false;
  bool resized_ = false;
  int width_ = 0;
  int height_ = 0;
};
