// The web-process half of the bridge benchmark's baseline: window.barecall(command,
// parameter, callback) sends one WebKit user message "getdb" with the two texts to the UI
// process and calls the callback with the text of the reply. Nothing else runs in the
// path: no message encoding of our own, no table of waiting callbacks.
#include <webkit2/webkit-web-extension.h>

#include <cstdint>

namespace {

// What a context's function needs to find its page again; freed with the function.
struct Caller {
  WebKitWebExtension* extension;
  guint64 page_id;
};

void OnReply(GObject* page, GAsyncResult* result, gpointer data) {
  g_autoptr(JSCValue) callback = static_cast<JSCValue*>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(WebKitUserMessage) reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &error);
  if (!reply)
    return;
  GVariant* parameters = webkit_user_message_get_parameters(reply);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING))
    return;
  JSCContext* context = jsc_value_get_context(callback);
  g_autoptr(JSCValue) text =
      jsc_value_new_string(context, g_variant_get_string(parameters, nullptr));
  g_autoptr(JSCValue) ignored =
      jsc_value_function_call(callback, JSC_TYPE_VALUE, text, G_TYPE_NONE);
  jsc_context_clear_exception(context);
}

void BareCall(GPtrArray* arguments, gpointer data) {
  const auto* caller = static_cast<const Caller*>(data);
  if (arguments->len != 3)
    return;
  auto* command = static_cast<JSCValue*>(g_ptr_array_index(arguments, 0));
  auto* parameter = static_cast<JSCValue*>(g_ptr_array_index(arguments, 1));
  auto* callback = static_cast<JSCValue*>(g_ptr_array_index(arguments, 2));
  if (!jsc_value_is_string(command) || !jsc_value_is_string(parameter) ||
      !jsc_value_is_function(callback))
    return;
  WebKitWebPage* page = webkit_web_extension_get_page(caller->extension, caller->page_id);
  if (!page)
    return;
  g_autofree char* command_text = jsc_value_to_string(command);
  g_autofree char* parameter_text = jsc_value_to_string(parameter);
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new("getdb", g_variant_new("(ss)", command_text, parameter_text)),
      nullptr, OnReply, g_object_ref(callback));
}

void OnWindowObjectCleared(WebKitScriptWorld* world,
                           WebKitWebPage* page,
                           WebKitFrame* frame,
                           gpointer extension) {
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* caller =
      new Caller{static_cast<WebKitWebExtension*>(extension), webkit_web_page_get_id(page)};
  g_autoptr(JSCValue) function = jsc_value_new_function_variadic(
      context, "barecall", G_CALLBACK(BareCall), caller,
      [](gpointer data) { delete static_cast<Caller*>(data); }, G_TYPE_NONE);
  jsc_context_set_value(context, "barecall", function);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(OnWindowObjectCleared), extension);
}
