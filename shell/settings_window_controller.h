// The settings window: 480 x 480, the user's preferences.
#pragma once

#include "shell/child_window_controller.h"

class SettingsWindowController : public ChildWindowController {
 public:
  SettingsWindowController();

  // Loads the settings page again, so it shows the stored values.
  void reload();
};
