// What the main window decides without a window: whether a close asks first, and the
// zoom level of a zoom index on a page.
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
