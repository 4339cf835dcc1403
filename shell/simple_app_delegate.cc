/*
 * Keeps one counted window reference under a lock, and passes quit and reopen requests on to the
 * browser client and the main window.
 */
#include "shell/simple_app_delegate.h"

#include <glib-object.h>

#include "shell/root_window_controller.h"
#include "shell/simple_handler.h"

SimpleAppDelegate::SimpleAppDelegate() = default;

SimpleAppDelegate::~SimpleAppDelegate() {
  if (window_)
    g_object_unref(window_);
}

void GtkWindowUnref::operator()(GtkWindow* window) const {
  g_object_unref(window);
}

GtkWindowRef SimpleAppDelegate::window() const {
  std::lock_guard<std::mutex> hold(window_lock_);
  // The reference is added under the lock, so a concurrent setWindow cannot release the window
  // first.
  return GtkWindowRef(window_ ? static_cast<GtkWindow*>(g_object_ref(window_)) : nullptr);
}

void SimpleAppDelegate::setWindow(GtkWindow* window) {
  if (window)
    g_object_ref(window);
  GtkWindow* old = nullptr;
  {
    std::lock_guard<std::mutex> hold(window_lock_);
    old = window_;
    window_ = window;
  }
  // Released after the lock is dropped, since a last unref can run destroy handlers that may call
  // back here.
  if (old)
    g_object_unref(old);
}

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
