#include "shell/simple_app_delegate.h"

#include "shell/root_window_controller.h"
#include "shell/simple_handler.h"

SimpleAppDelegate::SimpleAppDelegate() = default;
SimpleAppDelegate::~SimpleAppDelegate() = default;

void SimpleAppDelegate::tryToTerminateApplication(SimpleApplication*) {
  SimpleHandler* handler = SimpleHandler::GetInstance();
  if (handler && !handler->closing_)
    handler->CloseAllBrowsers(false);
}

bool SimpleAppDelegate::applicationShouldHandleReopen(SimpleApplication*, bool) {
  if (g_rwc && !g_rwc->isWindowVisible())
    g_rwc->showWindow();
  return true;
}
