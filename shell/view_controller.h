// The assistant's view controller as the bank browser's bridge sees it: the settings
// snapshot and the update check. This is the part of it that the browser needs today; the
// assistant's web view grows around it.
#pragma once

#include <optional>
#include <string>

class ViewController {
 public:
  // The settings snapshot as JSON text, or nothing when there is none to give.
  std::optional<std::string> getdbcef();

  // Checks now for a newer client; tells the user when none is needed.
  void checkUpdateNow();
};
