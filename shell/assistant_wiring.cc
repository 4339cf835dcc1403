#include "shell/assistant_wiring.h"

#include "assistant/system_services.h"
#include "shell/root_window_controller.h"
#include "shell/simple_handler.h"

std::shared_ptr<AssistantServices> SharedAssistantServices() {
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
