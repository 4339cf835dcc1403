// A GInputStream over a stream whose bytes are produced as they are read. The web engine
// reads it asynchronously: bytes already produced are handed over at once, on the
// caller's thread; a read that has to wait for production runs on GIO's worker threads,
// so the producing work stays off the UI thread. A reader that stops before its end (a read of 0
// while its Eof() is 0) fails the read with G_IO_ERROR_INVALID_DATA.
#pragma once

#include <gio/gio.h>

#include "include/internal/cef_pull_body.h"

namespace engine {

// A new stream (full reference) that holds reader until it is closed or finalized.
GInputStream* NewPullInputStream(CefRefPtr<CefPullStream> reader);

}  // namespace engine
