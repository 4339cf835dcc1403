/*
 * Hosts the assistant page and switches its tabs by running jQuery snippets in it. The base class
 * calls windowDidLoad once, when the window is first loaded; until then vc() is null, and a tab
 * switch is dropped, not queued.
 */
#include "shell/assistant_window_controller.h"

#include "shell/assistant_wiring.h"

namespace {
constexpr char kCheckTab[] =
    "$(\".one1\").addClass(\"navhover\").siblings().removeClass(\"navhover\");    "
    "$(\".con_one\").eq(0).show().siblings().hide()";
// eq() counts from zero, so this shows the second .con_one panel and hides its siblings.
constexpr char kQuestionTab[] =
    "$(\".one3\").addClass(\"navhover\").siblings().removeClass(\"navhover\");    "
    "$(\".con_one\").eq(1).show().siblings().hide()";
}  // namespace

AssistantWindowController::AssistantWindowController()
    : ChildWindowController("AssistantWindowController", 800, 580) {}

AssistantWindowController::~AssistantWindowController() = default;

void AssistantWindowController::windowDidLoad() {
  setVc(std::make_unique<ViewController>("/res/index_CN.html", width(), height(),
                                         SharedAssistantServices(), AssistantDispatcherHooks()));
  // Needs the controller that setVc has just stored.
  vc()->checkUpdate();
}

void AssistantWindowController::showcheck() {
  if (ViewController* page = vc())
    page->evaluateJS(kCheckTab);
}

void AssistantWindowController::showquestion() {
  if (ViewController* page = vc())
    page->evaluateJS(kQuestionTab);
}
