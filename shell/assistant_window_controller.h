// The assistant window: 800 x 580, with the check tab and the question tab.
#pragma once

#include <memory>

#include "shell/child_window_controller.h"
#include "shell/view_controller.h"

class AssistantWindowController : public ChildWindowController {
 public:
  AssistantWindowController();
  ~AssistantWindowController() override;

  // The view controller, once the window has loaded; null before.
  ViewController* vc() const { return vc_.get(); }

  void showcheck();
  void showquestion();

 private:
  void windowDidLoad() override;

  std::unique_ptr<ViewController> vc_;
};
