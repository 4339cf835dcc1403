/*
 * Fills the settings window with a view controller for its page, which reload() then refreshes.
 */
#include "shell/settings_window_controller.h"

#include "shell/assistant_wiring.h"

SettingsWindowController::SettingsWindowController()
    : ChildWindowController("SettingsWindowController", 480, 480) {}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::windowDidLoad() {
  setVc(std::make_unique<ViewController>("/browser/index.html", width(), height(),
                                         SharedAssistantServices(), AssistantDispatcherHooks()));
}

void SettingsWindowController::reload() {
  // Until windowDidLoad has set the view controller, there is no page to load again.
  if (ViewController* page = vc())
    page->reload();
}
