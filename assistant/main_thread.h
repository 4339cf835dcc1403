// Running a piece of work on the program's main thread and waiting for it.
#pragma once

#include <functional>

// Whether the calling thread is the process's main thread (the one whose id is the
// process id).
bool OnMainThread();

// Runs work on the main thread: at once, in line, when called there; otherwise queued to
// the default GLib main context and the caller waits until it has run.
void RunOnMainThreadAndWait(const std::function<void()>& work);
