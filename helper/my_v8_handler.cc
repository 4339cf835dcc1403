#include "helper/my_v8_handler.h"

#include "include/cef_browser.h"
#include "include/cef_process_message.h"

namespace {

bool AllStrings(const CefV8ValueList& arguments, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!arguments[i] || !arguments[i]->IsString())
      return false;
  }
  return true;
}

// Stores the waiting entry unless one with the key is there already (the first stays),
// then sends the message through the main frame of the calling context's browser.
bool StoreAndSend(client::PendingCallbackMap* pending,
                  const std::string& key_text,
                  CefRefPtr<CefProcessMessage> message,
                  CefRefPtr<CefV8Value> function) {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  if (!browser)
    return false;
  pending->try_emplace({key_text, browser->GetIdentifier()},
                       client::PendingCallback{context, function});
  if (CefRefPtr<CefFrame> main_frame = browser->GetMainFrame())
    main_frame->SendProcessMessage(PID_BROWSER, message);
  return true;
}

}  // namespace

bool MyV8Handler::Execute(const CefString& name,
                          CefRefPtr<CefV8Value> /*object*/,
                          const CefV8ValueList& arguments,
                          CefRefPtr<CefV8Value>& retval,
                          CefString& /*exception*/) {
  const std::string function_name = name.ToString();
  if (function_name == "testfunc") {
    if (arguments.size() != 1 || !AllStrings(arguments, 1))
      return false;
    retval = CefV8Value::CreateString("testfunc return value " +
                                      arguments[0]->GetStringValue().ToString());
    return true;
  }
  if (function_name == "callc") {
    if (arguments.size() != 2 || !AllStrings(arguments, 2))
      return false;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("callc");
    message->GetArgumentList()->SetString(0, arguments[0]->GetStringValue());
    message->GetArgumentList()->SetString(1, arguments[1]->GetStringValue());
    // The key's text is the word "callc", whatever the command.
    return StoreAndSend(pending_callbacks_, "callc", message, nullptr);
  }
  if (function_name == "asyncallc") {
    if (arguments.size() != 3 || !AllStrings(arguments, 2) || !arguments[2] ||
        !arguments[2]->IsFunction())
      return false;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("asyncallc");
    message->GetArgumentList()->SetString(0, arguments[0]->GetStringValue());
    message->GetArgumentList()->SetString(1, arguments[1]->GetStringValue());
    return StoreAndSend(pending_callbacks_, arguments[0]->GetStringValue().ToString(), message,
                        arguments[2]);
  }
  return false;
}
