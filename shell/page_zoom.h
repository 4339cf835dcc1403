// The page zoom the bank browser applies whenever a page starts loading.
#pragma once

#include <functional>
#include <string>

// The zoom level for a browser whose main frame shows main_url: 0.0 (100 %) on the local
// pages (any address that begins with "browser://local") and on pages whose address
// contains "/video2/"; otherwise (n - 100) / 25 for the stored zoom index n, which
// read_index reads only then. Each level is a factor of 1.2.
double PageZoomLevel(const std::string& main_url, const std::function<int()>& read_index);

// The level of a stored zoom index n (percent): (n - 100) / 25, unchecked.
double ZoomLevelForIndex(int index);
