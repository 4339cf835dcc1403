#include "shell/assistant_window_controller.h"

AssistantWindowController::AssistantWindowController()
    : ChildWindowController("AssistantWindowController", 800, 580) {}

AssistantWindowController::~AssistantWindowController() = default;

void AssistantWindowController::windowDidLoad() {
  vc_ = std::make_unique<ViewController>();
}

// The tabs belong to the assistant's page, which this window does not show yet.
void AssistantWindowController::showcheck() {}
void AssistantWindowController::showquestion() {}
