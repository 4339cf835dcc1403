#include "helper/my_v8_handler.h"

#include "include/base/cef_logging.h"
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

// True when the calling frame may use the bridge and the message is small enough; logs
// the reason otherwise.
bool MaySend(const client::BridgeSenders* senders,
             CefRefPtr<CefV8Context> context,
             const std::string& name,
             const CefString& command,
             const CefString& parameter) {
  CefRefPtr<CefFrame> frame = context ? context->GetFrame() : nullptr;
  const std::string url = frame ? frame->GetURL().ToString() : std::string();
  if (!senders || !senders->Allows(url)) {
    const std::string origin = client::OriginOf(url);
    LOG(WARNING) << "Bridge: " << name << " from a frame of "
                 << (origin.empty() ? std::string("no origin") : origin)
                 << " ignored: not one of the bank's origins";
    return false;
  }
  // A UTF-16 unit becomes at most three bytes: only a call that may be too large is
  // measured.
  const size_t limit = senders->max_message_bytes();
  if (3 * (command.length() + parameter.length()) > limit) {
    const size_t bytes = command.ToString().size() + parameter.ToString().size();
    if (bytes > limit) {
      LOG(WARNING) << "Bridge: " << name << " of " << bytes << " bytes ignored: larger than "
                   << limit << " bytes";
      return false;
    }
  }
  return true;
}

// Stores the waiting entry unless one with the key is there already (the first stays),
// then sends the message through the main frame of the calling context's browser.
bool StoreAndSend(client::PendingCallbackMap* pending,
                  CefRefPtr<CefV8Context> context,
                  const std::string& key_text,
                  CefRefPtr<CefProcessMessage> message,
                  CefRefPtr<CefV8Value> function) {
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
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    const CefString command = arguments[0]->GetStringValue();
    const CefString parameter = arguments[1]->GetStringValue();
    if (!MaySend(senders_, context, function_name, command, parameter))
      return true;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("callc");
    message->GetArgumentList()->SetString(0, command);
    message->GetArgumentList()->SetString(1, parameter);
    // The key's text is the word "callc", whatever the command.
    return StoreAndSend(pending_callbacks_, context, "callc", message, nullptr);
  }
  if (function_name == "asyncallc") {
    if (arguments.size() != 3 || !AllStrings(arguments, 2) || !arguments[2] ||
        !arguments[2]->IsFunction())
      return false;
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    const CefString command = arguments[0]->GetStringValue();
    const CefString parameter = arguments[1]->GetStringValue();
    if (!MaySend(senders_, context, function_name, command, parameter))
      return true;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("asyncallc");
    message->GetArgumentList()->SetString(0, command);
    message->GetArgumentList()->SetString(1, parameter);
    return StoreAndSend(pending_callbacks_, context, command.ToString(), message, arguments[2]);
  }
  return false;
}
