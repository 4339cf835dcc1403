// The application object of renderer processes. The bridge build (VELMORA_RENDERER_BRIDGE)
// adds the script bridge to the same class; the plain build leaves it out.
#pragma once

#include "helper/client_app.h"
#include "include/cef_render_process_handler.h"

#if VELMORA_RENDERER_BRIDGE
#include "helper/bridge_senders.h"
#include "helper/pending_callbacks.h"
#include "include/base/cef_repeat_log.h"
#endif

namespace client {

class ClientAppRenderer : public ClientApp, public CefRenderProcessHandler {
 public:
  ClientAppRenderer() = default;

  // CefApp
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // CefRenderProcessHandler
  // Reads the bridge's settings from the process's command line.
  void OnWebKitInitialized() override;
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefDictionaryValue> extra_info) override;
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override;
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return nullptr; }
  void OnContextCreated(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  void OnUncaughtException(CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context,
                           CefRefPtr<CefV8Exception> exception,
                           CefRefPtr<CefV8StackTrace> stack_trace) override;
  void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser,
                            CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefDOMNode> node) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

#if VELMORA_RENDERER_BRIDGE
  // The bridge's allowed origins and size limit from a renderer command line.
  void ReadBridgeSettings(CefRefPtr<CefCommandLine> command_line);
#endif

 private:
#if VELMORA_RENDERER_BRIDGE
  // Callbacks waiting for the browser's answers; lives as long as the process.
  PendingCallbackMap pending_callbacks_;
  // Which frames may call the bridge; read once the engine has started.
  BridgeSenders bridge_senders_;
  // Refused calls: the first of each frame, origin and reason, then a count every 10 s;
  // at most 256 of them told apart.
  cef_logging::RepeatLog refusals_{std::chrono::seconds(10), 256,
                                   "Bridge: calls refused in further frames"};
#endif

  IMPLEMENT_REFCOUNTING(ClientAppRenderer);
};

}  // namespace client
