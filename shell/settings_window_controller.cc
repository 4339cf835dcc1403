#include "shell/settings_window_controller.h"

#include "shell/assistant_wiring.h"

SettingsWindowController::SettingsWindowController()
    : ChildWindowController("SettingsWindowController", 480, 480) {}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::windowDidLoad() {
  vc_ = std::make_unique<ViewController>("/browser/index.html", width(), height(),
                                         SharedAssistantServices(), AssistantDispatcherHooks());
  AddPage(*vc_);
}

void SettingsWindowController::reload() {
  if (vc_)
    vc_->reload();
}
