// The settings window: 480 x 480, the page "/browser/index.html" with the user's
// preferences.
#pragma once

#include <memory>

#include "assistant/view/view_controller.h"
#include "shell/child_window_controller.h"

class SettingsWindowController : public ChildWindowController {
 public:
  SettingsWindowController();
  ~SettingsWindowController() override;

  // Loads the settings page again, so it shows the stored values.
  void reload();

 private:
  void windowDidLoad() override;
};
