/*
 * Connects the assistant to the main window through callbacks. Each one looks up g_rwc when it
 * runs instead of keeping a window pointer, so it follows the window's present state and does
 * nothing while there is none.
 */
#include "shell/assistant_wiring.h"

#include "assistant/alert_gtk/gtk_modal_alerts.h"
#include "assistant/page_downloads.h"
#include "assistant/self_update.h"
#include "assistant/system_services.h"
#include "shell/root_window_controller.h"
#include "shell/simple_handler.h"

std::shared_ptr<AssistantServices> SharedAssistantServices() {
  // Being weak, this does not keep the services alive: they go with their last holder, and the
  // next call builds a new set.
  static std::weak_ptr<AssistantServices> shared;  // main thread only
  auto services = shared.lock();
  if (!services) {
    services = std::make_shared<SystemServices>();
    shared = services;
  }
  return services;
}

DispatcherHooks AssistantDispatcherHooks() {
  DispatcherHooks hooks;
  hooks.set_zoom_level = [](int index) {
    if (g_rwc)
      g_rwc->SetZoomLevel(index);
  };
  hooks.assistant_page = []() -> std::weak_ptr<ScriptSink> {
    if (g_rwc && g_rwc->awc() && g_rwc->awc()->vc())
      return g_rwc->awc()->vc()->sink();
    return {};
  };
  return hooks;
}

void InstallAssistantWindowHooks() {
  auto alerts = std::make_shared<GtkModalAlerts>(
      []() -> GtkWindow* { return g_rwc ? g_rwc->window() : nullptr; });
  SelfUpdateHooks hooks;
  hooks.alerts = alerts;
  hooks.close_assistant = [] {
    if (g_rwc && g_rwc->awc())
      g_rwc->awc()->orderOut();
  };
  hooks.startdownloadgif = [] {
    if (g_rwc)
      g_rwc->startdownloadgif();
  };
  hooks.stopdownloadgif = [] {
    if (g_rwc)
      g_rwc->stopdownloadgif();
  };
  hooks.execute_js = [](const std::string& script) {
    if (g_rwc)
      g_rwc->ExecuteJS(script);
  };
  SetSelfUpdateHooks(std::move(hooks));
  // The hooks took their own reference to the alerts, so this one is still valid after the move,
  // and both users share one object.
  SetPageDownloadAlerts(alerts);
}
