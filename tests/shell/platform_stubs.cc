// Stand-ins for the GTK side of the shell: the client's platform hooks and the main
// window's controller.
#include "tests/shell/platform_stubs.h"

#include "shell/root_window_controller.h"
#include "shell/simple_handler.h"

namespace platform_stubs {
std::vector<int>& FocusedBrowsers() {
  static std::vector<int> focused;
  return focused;
}
bool window_visible = false;
int show_window_calls = 0;
void Reset() {
  FocusedBrowsers().clear();
  window_visible = false;
  show_window_calls = 0;
}
}  // namespace platform_stubs

void SimpleHandler::PlatformTitleChange(CefRefPtr<CefBrowser>, const CefString&) {}

void SimpleHandler::PlatformFocusBrowser(CefRefPtr<CefBrowser> browser) {
  platform_stubs::FocusedBrowsers().push_back(browser->GetIdentifier());
}

RootWindowController::RootWindowController() {
  g_rwc = this;
}

RootWindowController::~RootWindowController() = default;

void RootWindowController::showWindow() {
  ++platform_stubs::show_window_calls;
  platform_stubs::window_visible = true;
}

bool RootWindowController::isWindowVisible() const {
  return platform_stubs::window_visible;
}
