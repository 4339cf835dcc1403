// Shared helpers of the window tests: running the UI thread until something happened.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "include/cef_app.h"

// Runs the engine's message loop until the client ends it or the guard expires; true
// when the client ended it.
inline bool RunMessageLoopFor(int seconds) {
  bool timed_out = false;
  guint guard = g_timeout_add_seconds(
      seconds,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        CefQuitMessageLoop();
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  CefRunMessageLoop();
  if (!timed_out)
    g_source_remove(guard);
  return !timed_out;
}

// Runs the UI thread's work until done() holds or the time is up.
inline bool RunUntil(const std::function<bool()>& done, int seconds = 60) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Runs the UI thread's work until done() holds; the failure names what did not happen.
inline ::testing::AssertionResult WaitFor(const std::string& what,
                                          const std::function<bool()>& done,
                                          int seconds = 60) {
  if (RunUntil(done, seconds))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << ": not seen within " << seconds << " s";
}

// Does act() and runs the UI thread until done() holds, doing act() again each half second
// meanwhile: for input that the view may drop while it is still being set up.
inline ::testing::AssertionResult RepeatUntil(const std::string& what,
                                              const std::function<void()>& act,
                                              const std::function<bool()>& done,
                                              int seconds = 60) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    act();
    if (RunUntil(done, 1))
      return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << what << ": not seen within " << seconds << " s";
}

inline std::string DataUrl(const std::string& html) {
  char* escaped = g_uri_escape_string(html.c_str(), nullptr, FALSE);
  std::string url = std::string("data:text/html;charset=utf-8,") + escaped;
  g_free(escaped);
  return url;
}
