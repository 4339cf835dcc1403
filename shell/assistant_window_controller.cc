#include "shell/assistant_window_controller.h"

#include "shell/assistant_wiring.h"

namespace {
constexpr char kCheckTab[] =
    "$(\".one1\").addClass(\"navhover\").siblings().removeClass(\"navhover\");    "
    "$(\".con_one\").eq(0).show().siblings().hide()";
constexpr char kQuestionTab[] =
    "$(\".one3\").addClass(\"navhover\").siblings().removeClass(\"navhover\");    "
    "$(\".con_one\").eq(1).show().siblings().hide()";
}  // namespace

AssistantWindowController::AssistantWindowController()
    : ChildWindowController("AssistantWindowController", 800, 580) {}

AssistantWindowController::~AssistantWindowController() = default;

void AssistantWindowController::windowDidLoad() {
  vc_ = std::make_unique<ViewController>("/res/index_CN.html", width(), height(),
                                         SharedAssistantServices(), AssistantDispatcherHooks());
  AddPage(*vc_);
  vc_->checkUpdate();
}

void AssistantWindowController::showcheck() {
  if (vc_)
    vc_->evaluateJS(kCheckTab);
}

void AssistantWindowController::showquestion() {
  if (vc_)
    vc_->evaluateJS(kQuestionTab);
}
