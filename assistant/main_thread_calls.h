// Work handed to the main thread (the thread that runs the default GLib main loop), with
// waiting: the caller returns once the work has run.
//
// Called on the main thread, the work runs at once, inside the caller. Called on another
// thread, the work is queued, an idle source of the default main context runs it, and the
// caller blocks until then. When the main thread itself has to wait for another thread
// (joining a worker, waiting for an installer's output), it waits through
// WaitOnMainThread, which keeps running the queued work meanwhile; so a worker that hands a
// callback to the main thread while the main thread waits for that worker never deadlocks.
#pragma once

#include <chrono>
#include <functional>

namespace main_thread {

// Records the calling thread as the main thread. The program calls it once before its
// main loop starts; the assistant's views call it when they are made (on the main thread).
void Bind();

// True on the thread that Bind recorded; true everywhere before any Bind.
bool IsMainThread();

// Runs `work` on the main thread and returns after it has run.
void PerformAndWait(std::function<void()> work);

// Main thread only: returns once `done` answers true (checked after each piece of queued
// work and at least every `poll`), running the work other threads queue meanwhile. False
// when `timeout` passed first.
bool WaitOnMainThread(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::hours(24),
                      std::chrono::milliseconds poll = std::chrono::milliseconds(5));

}  // namespace main_thread
