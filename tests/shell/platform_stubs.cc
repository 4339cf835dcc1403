// Stand-ins for the GTK side of the shell: the client's platform hooks and the main
// window's controller.
#include "tests/shell/platform_stubs.h"

#include <memory>
#include <string>
#include <utility>

#include "shell/root_window_controller.h"
#include "shell/simple_handler.h"

namespace platform_stubs {
// Replaces the window-side methods of SimpleHandler and the window controllers with ones that open
// no window and write down what they were asked to do. Each hook appends to a list or sets a flag
// in platform_stubs, which a test reads back afterwards. That state lasts for the whole process,
// so a test calls Reset first, then sets with_assistant or alert_answer, then builds its
// controller. The lists are function statics, created on first use, so other static initialisers
// can call them early.
std::vector<int>& FocusedBrowsers() {
  static std::vector<int> focused;
  return focused;
}
bool window_visible = false;
int show_window_calls = 0;
bool with_assistant = true;
std::vector<int>& ChildWindowRequests() {
  static std::vector<int> requests;
  return requests;
}
// Covers the recorders and the two settings but not g_rwc, which a test clears itself once its
// controller is gone.
void Reset() {
  FocusedBrowsers().clear();
  ChildWindowRequests().clear();
  window_visible = false;
  show_window_calls = 0;
  with_assistant = true;
  Alerts().clear();
  alert_answer = 0;
  ClosedWindows().clear();
}
}  // namespace platform_stubs

void SimpleHandler::PlatformTitleChange(CefRefPtr<CefBrowser>, const CefString&) {}

void SimpleHandler::PlatformFocusBrowser(CefRefPtr<CefBrowser> browser) {
  platform_stubs::FocusedBrowsers().push_back(browser->GetIdentifier());
}

RootWindowController::RootWindowController() {
  g_rwc = this;
  // Read once, during construction: changing the flag later neither adds nor removes the assistant
  // window of an existing controller.
  if (platform_stubs::with_assistant)
    awc_ = std::make_unique<AssistantWindowController>();
}

RootWindowController::~RootWindowController() = default;

void RootWindowController::showWindow() {
  // Counts calls, not changes: showing an already visible window twice more adds 2 while
  // window_visible stays true.
  ++platform_stubs::show_window_calls;
  platform_stubs::window_visible = true;
}

bool RootWindowController::isWindowVisible() const {
  return platform_stubs::window_visible;
}

void RootWindowController::showChildWindow(int n) {
  platform_stubs::ChildWindowRequests().push_back(n);
}

ChildWindowController::ChildWindowController(std::string interface_name, int width, int height)
    : interface_name_(std::move(interface_name)), width_(width), height_(height) {}
ChildWindowController::~ChildWindowController() = default;
void ChildWindowController::setVc(std::unique_ptr<ViewController> vc) {
  vc_ = std::move(vc);
}

// The stand-in assistant window has its view controller from the start.
AssistantWindowController::AssistantWindowController()
    : ChildWindowController("AssistantWindowController", 800, 580) {
  setVc(std::make_unique<ViewController>("/res/index_CN.html", 800, 580));
}
AssistantWindowController::~AssistantWindowController() = default;
void AssistantWindowController::windowDidLoad() {}

// The client's alerts and window closing, and the stored zoom index.
namespace platform_stubs {
std::vector<Alert>& Alerts() {
  static std::vector<Alert> alerts;
  return alerts;
}
int alert_answer = 0;
std::vector<int>& ClosedWindows() {
  static std::vector<int> closed;
  return closed;
}
}  // namespace platform_stubs

int SimpleHandler::PlatformRunAlert(CefRefPtr<CefBrowser>,
                                    const std::string& message,
                                    const std::string& informative,
                                    const std::vector<std::string>& buttons) {
  // Recorded before the preset answer is returned at once, without waiting for a user. After Reset
  // that answer is 0, the first button.
  platform_stubs::Alerts().push_back({message, informative, buttons});
  return platform_stubs::alert_answer;
}

void SimpleHandler::PlatformCloseWindow(CefRefPtr<CefBrowser> browser) {
  platform_stubs::ClosedWindows().push_back(browser->GetIdentifier());
}

