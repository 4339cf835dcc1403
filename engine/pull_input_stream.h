// A GInputStream over a CefStreamReader whose bytes are produced as they are read. The web
// engine reads it asynchronously, which GIO runs on its worker threads, so the producing
// work stays off the UI thread. A reader that stops before its end (a read of 0 while its
// Eof() is 0) fails the read with G_IO_ERROR_INVALID_DATA.
#pragma once

#include <gio/gio.h>

#include "include/cef_stream.h"

namespace engine {

// A new stream (full reference) that holds reader until it is closed or finalized.
GInputStream* NewPullInputStream(CefRefPtr<CefStreamReader> reader);

}  // namespace engine
