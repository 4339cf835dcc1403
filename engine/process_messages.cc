/*
 * Packs a process message's name and arguments into the parameters of a WebKit user message and
 * unpacks them on arrival.
 */
#include "engine/process_messages.h"

#include <webkit2/webkit2.h>

#include <utility>

#include "engine/value_codec.h"

namespace engine {

// The message must not be null here; SendProcessMessageToPage checks that before calling.
WebKitUserMessage* UserMessageFromProcessMessage(CefRefPtr<CefProcessMessage> message) {
  return webkit_user_message_new(kProcessMessage,
                                 EncodeMessage(message->GetName(), message->GetArgumentList()));
}

void SendProcessMessageToPage(WebKitWebView* view, CefRefPtr<CefProcessMessage> message) {
  if (!view || !message)
    return;
  // The send takes over the floating message, and without a callback no reply or failure is
  // reported back.
  webkit_web_view_send_message_to_page(view, UserMessageFromProcessMessage(message), nullptr,
                                       nullptr, nullptr);
}

CefRefPtr<CefProcessMessage> ProcessMessageFromUserMessage(WebKitUserMessage* user_message) {
  // Other user messages share the channel, so the name is checked before the parameters are
  // decoded.
  if (g_strcmp0(webkit_user_message_get_name(user_message), kProcessMessage) != 0)
    return nullptr;
  GVariant* parameters = webkit_user_message_get_parameters(user_message);
  CefString name;
  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  if (!DecodeMessage(parameters, name, arguments))
    return nullptr;
  return cef_internal::CreateProcessMessage(name, std::move(arguments));
}

}  // namespace engine
