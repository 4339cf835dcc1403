// Downloads of the browsers: the client picks the target (OnBeforeDownload, optionally
// through a save dialog) and hears of progress, completion and cancellation
// (OnDownloadUpdated).
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace engine {

// The "download-started" signal of the web context.
void OnDownloadStarted(WebKitWebContext* context, WebKitDownload* download, gpointer);

// A file name in folder that does not exist yet: name itself, else "stem (1).ext", ...
std::string UniquePath(const std::string& folder, const std::string& name);

}  // namespace engine
