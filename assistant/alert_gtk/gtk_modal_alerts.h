// The assistant's modal alerts as GTK message dialogs.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "assistant/modal_alert.h"

class GtkModalAlerts : public ModalAlerts {
 public:
  // parent: the window the dialogs are modal for (may be null; looked up at every alert
  // through the function when given).
  explicit GtkModalAlerts(std::function<GtkWindow*()> parent = {}) : parent_(std::move(parent)) {}
  int RunModal(const AlertSpec& alert) override;

 private:
  std::function<GtkWindow*()> parent_;
};
