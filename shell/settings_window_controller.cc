#include "shell/settings_window_controller.h"

SettingsWindowController::SettingsWindowController()
    : ChildWindowController("SettingsWindowController", 480, 480) {}

// The settings page belongs to the assistant, which this window does not show yet.
void SettingsWindowController::reload() {}
