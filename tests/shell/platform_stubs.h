// What the stand-ins for the GTK side of the shell saw.
#pragma once

#include <string>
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
// The client's alerts, answered with alert_answer (a button index, or -1).
struct Alert {
  std::string message;
  std::string informative;
  std::vector<std::string> buttons;
};
std::vector<Alert>& Alerts();
extern int alert_answer;
// Ids of the browsers whose window was closed.
std::vector<int>& ClosedWindows();
void Reset();
}  // namespace platform_stubs
