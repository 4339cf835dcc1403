// The assistant window: 800 x 580, the page "/res/index_CN.html" with its check tab and its
// question tab. Its view controller is the one the bank pages' bridge reaches.
#pragma once

#include <memory>

#include "assistant/view/view_controller.h"
#include "shell/child_window_controller.h"

class AssistantWindowController : public ChildWindowController {
 public:
  AssistantWindowController();
  ~AssistantWindowController() override;

  // Switch the page to its check tab and to its question tab.
  void showcheck();
  void showquestion();

 private:
  void windowDidLoad() override;
};
