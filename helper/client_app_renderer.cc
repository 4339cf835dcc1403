#include "helper/client_app_renderer.h"

#include "include/base/cef_logging.h"

#if VELMORA_RENDERER_BRIDGE
#include "helper/my_v8_handler.h"
#include "helper/value_converters.h"
#endif

namespace client {

void ClientAppRenderer::OnWebKitInitialized() {
#if VELMORA_RENDERER_BRIDGE
  ReadBridgeSettings(CefCommandLine::GetGlobalCommandLine());
#endif
}

#if VELMORA_RENDERER_BRIDGE
void ClientAppRenderer::ReadBridgeSettings(CefRefPtr<CefCommandLine> command_line) {
  bridge_senders_ = BridgeSenders::FromCommandLine(command_line);
}
#endif

void ClientAppRenderer::OnBrowserCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefDictionaryValue>) {}

void ClientAppRenderer::OnBrowserDestroyed(CefRefPtr<CefBrowser>) {}

void ClientAppRenderer::OnContextCreated(CefRefPtr<CefBrowser>,
                                         CefRefPtr<CefFrame>,
                                         CefRefPtr<CefV8Context> context) {
#if VELMORA_RENDERER_BRIDGE
  // Every context of every frame gets the bridge, whatever the page; the properties carry
  // no attributes, so pages may overwrite or delete them.
  CefRefPtr<CefV8Value> global = context->GetGlobal();
  global->SetValue("cefval", CefV8Value::CreateString("cef value"), V8_PROPERTY_ATTRIBUTE_NONE);
  CefRefPtr<CefV8Handler> handler =
      new MyV8Handler(&pending_callbacks_, &bridge_senders_, &refusals_);
  global->SetValue("callc", CefV8Value::CreateFunction("callc", handler),
                   V8_PROPERTY_ATTRIBUTE_NONE);
  global->SetValue("asyncallc", CefV8Value::CreateFunction("asyncallc", handler),
                   V8_PROPERTY_ATTRIBUTE_NONE);
#else
  (void)context;
#endif
}

void ClientAppRenderer::OnContextReleased(CefRefPtr<CefBrowser>,
                                          CefRefPtr<CefFrame>,
                                          CefRefPtr<CefV8Context>) {}

void ClientAppRenderer::OnUncaughtException(CefRefPtr<CefBrowser>,
                                            CefRefPtr<CefFrame>,
                                            CefRefPtr<CefV8Context>,
                                            CefRefPtr<CefV8Exception>,
                                            CefRefPtr<CefV8StackTrace>) {}

void ClientAppRenderer::OnFocusedNodeChanged(CefRefPtr<CefBrowser>,
                                             CefRefPtr<CefFrame>,
                                             CefRefPtr<CefDOMNode>) {}

bool ClientAppRenderer::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                                 CefRefPtr<CefFrame> /*frame*/,
                                                 CefProcessId source_process,
                                                 CefRefPtr<CefProcessMessage> message) {
  CHECK(source_process == PID_BROWSER);
#if VELMORA_RENDERER_BRIDGE
  if (pending_callbacks_.empty() || !browser || !message)
    return false;
  const PendingCallbackKey key{message->GetName().ToString(), browser->GetIdentifier()};
  auto entry = pending_callbacks_.find(key);
  if (entry == pending_callbacks_.end())
    return false;
  // Held for the whole dispatch: the callback may itself call the bridge.
  CefRefPtr<CefV8Context> context = entry->second.context;
  CefRefPtr<CefV8Value> function = entry->second.function;
  // The answer goes only to the context that asked, and only while its frame still shows
  // that document: after a navigation it is dropped with its entry. Only a context judged
  // one of the bank's made the entry, and its document's origin cannot have changed since.
  if (function && context && !context->IsValid()) {
    pending_callbacks_.erase(key);
    return false;
  }
  if (function && context) {
    context->Enter();
    function->ExecuteFunction(nullptr, CefListValue2V8Arguments(message->GetArgumentList()));
    context->Exit();
  }
  // An entry of callc holds no function: its answer only frees the key.
  pending_callbacks_.erase(key);
  return true;
#else
  (void)browser;
  (void)message;
  return false;
#endif
}

}  // namespace client
