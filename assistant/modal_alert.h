// Modal alerts of the assistant, behind an interface so that the logic that asks needs no
// toolkit (the program's implementation is GtkModalAlerts, assistant/alert_gtk/).
#pragma once

#include <string>
#include <vector>

struct AlertSpec {
  std::string message;               // the bold message text
  std::string informative;           // the text below it
  std::vector<std::string> buttons;  // left to right; the first is the default
  bool warning = false;              // warning style
};

class ModalAlerts {
 public:
  virtual ~ModalAlerts() = default;
  // Shows the alert modally on the main thread and returns the index of the button that
  // ended it (0 for the first), or -1 when it was closed another way.
  virtual int RunModal(const AlertSpec& alert) = 0;
};
