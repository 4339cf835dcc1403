// What the stand-ins for the GTK side of the shell saw.
#pragma once

#include <vector>

namespace platform_stubs {
// Ids of the browsers whose view was given the keyboard focus, in order.
std::vector<int>& FocusedBrowsers();
// The stand-in main window: whether it is visible, and how often it was shown.
extern bool window_visible;
extern int show_window_calls;
// Whether the stand-in main window has an assistant window, and the child-window
// requests it got.
extern bool with_assistant;
std::vector<int>& ChildWindowRequests();
void Reset();
}  // namespace platform_stubs
