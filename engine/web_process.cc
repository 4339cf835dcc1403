/*
 * Connects a web process to WebKit's extension signals and passes their events on to the
 * application's render process handler. Attach fills one process-wide state and then connects the
 * signals, so the callbacks find it ready. From then on each new page gets a browser object and
 * its own handlers, each cleared window object in the default world brings a script context, and
 * outgoing requests may be redirected by address prefix. Process messages from the browser process
 * arrive as page user messages and are decoded before delivery.
 */
#include "engine/web_process.h"

#include <dlfcn.h>
#include <webkit2/webkit-web-extension.h>

#include <string>
#include <vector>

#include "engine/console_hook.h"
#include "engine/message_budget.h"
#include "engine/process_messages.h"
#include "engine/renderer_browser.h"
#include "engine/task_threads.h"
#include "engine/url_routing.h"
#include "engine/v8_impl.h"
#include "include/base/cef_logging.h"

namespace engine {
namespace {

// The extension is held as a bare pointer without a reference, while the application and its
// handler are kept alive by theirs. The handler may be null, so each use tests it first.
struct State {
  WebKitWebExtension* extension = nullptr;
  CefRefPtr<CefApp> application;
  CefRefPtr<CefRenderProcessHandler> handler;
  std::vector<std::string> schemes;
  // Filled from the start-up data and replaced as a whole by each valid prefix message; while
  // empty, requests are left alone.
  std::vector<std::string> route_prefixes;
};

// Null until Attach gets past its checks and never freed afterwards, so it also serves as the
// "attached" flag.
State* g_state = nullptr;

// Keeps this module in memory for the life of the process: the web engine calls into it
// long after the helper's entry has returned.
void PinModule() {
  // The address of this very function leads to the file of the module that contains it.
  // RTLD_NOLOAD makes dlopen find the copy already loaded instead of loading one, and
  // RTLD_NODELETE marks it to stay.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&PinModule), &info) && info.dli_fname)
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

std::vector<std::string> Strings(GVariant* array) {
  std::vector<std::string> items;
  gsize count = 0;
  // Only the pointer array is newly allocated; the strings belong to the variant. They are copied
  // into the result, and the array alone is freed.
  const gchar** strings = g_variant_get_strv(array, &count);
  for (gsize i = 0; i < count; ++i)
    items.emplace_back(strings[i]);
  g_free(strings);
  return items;
}

void ReadEngineData(const GVariant* data, State* state) {
  auto* variant = const_cast<GVariant*>(data);
  if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE("(asa{sv})")))
    return;
  GVariant* engine = g_variant_get_child_value(variant, 1);
  // The lookup gives null when the key is absent or its value is not a string array, so the state
  // then keeps its empty list.
  GVariant* schemes = g_variant_lookup_value(engine, "schemes", G_VARIANT_TYPE_STRING_ARRAY);
  if (schemes) {
    state->schemes = Strings(schemes);
    g_variant_unref(schemes);
  }
  GVariant* prefixes =
      g_variant_lookup_value(engine, "route-prefixes", G_VARIANT_TYPE_STRING_ARRAY);
  if (prefixes) {
    state->route_prefixes = Strings(prefixes);
    g_variant_unref(prefixes);
  }
  g_variant_unref(engine);
}

// The result tells WebKit whether the message was taken, which is the case once it decodes as a
// process message.
gboolean OnPageUserMessage(WebKitWebPage* page, WebKitUserMessage* user_message, gpointer) {
  return WebProcess::DeliverFromBrowser(page, user_message);
}

// Requests under a routed prefix go to the browser process's routing scheme instead of
// the network; the browser process hands them to the client with their own address. A
// routed document is shown under its own address (see PageRouting).
gboolean OnSendRequest(WebKitWebPage* page,
                       WebKitURIRequest* request,
                       WebKitURIResponse*,
                       gpointer) {
  // Each path returns FALSE, because TRUE would make WebKit drop the request. Rerouting is done by
  // changing the request in place and letting it go on.
  if (!g_state || g_state->route_prefixes.empty())
    return FALSE;
  const char* uri = webkit_uri_request_get_uri(request);
  if (!uri)
    return FALSE;
  static constexpr char kRoutingKey[] = "velmora-page-routing";
  // The routing record is made on the page's first request that gets this far and stored on the
  // page object, which deletes it when the page is finalized.
  auto* routing = static_cast<PageRouting*>(g_object_get_data(G_OBJECT(page), kRoutingKey));
  if (!routing) {
    routing = new PageRouting();
    g_object_set_data_full(G_OBJECT(page), kRoutingKey, routing,
                           [](gpointer data) { delete static_cast<PageRouting*>(data); });
  }
  // A request counts as the document when its address equals the page's current one; g_strcmp0
  // copes with a page that has no address yet.
  const bool is_document = g_strcmp0(webkit_web_page_get_uri(page), uri) == 0;
  std::string routed = routing->Route(uri, is_document, g_state->route_prefixes);
  if (routed.empty())
    return FALSE;
  // The headers are the request's while it is still an http one.
  if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
    // A routed request that is not the document loses the header even if it came with one, so the
    // mark stays tied to the test above.
    if (is_document)
      soup_message_headers_replace(headers, kRoutedDocumentHeader, "1");
    else
      soup_message_headers_remove(headers, kRoutedDocumentHeader);
  }
  webkit_uri_request_set_uri(request, routed.c_str());
  return FALSE;
}

gboolean OnExtensionMessage(WebKitWebExtension*, WebKitUserMessage* message, gpointer) {
  // A message with this name is reported as handled even if its parameters have the wrong type;
  // the old prefixes then stay in force.
  if (g_strcmp0(webkit_user_message_get_name(message), kRoutePrefixesMessage) != 0)
    return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (g_state && parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING_ARRAY))
    g_state->route_prefixes = Strings(parameters);
  return TRUE;
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  CefRefPtr<RendererBrowser> browser = RendererBrowser::ForPage(page);
  g_signal_connect(page, "user-message-received", G_CALLBACK(OnPageUserMessage), nullptr);
  g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), nullptr);
  if (g_state->handler) {
    g_state->handler->OnBrowserCreated(browser.get(), nullptr);
    // Told once the page goes; the browser object itself goes with the page's data.
    CefRefPtr<CefRenderProcessHandler> handler = g_state->handler;
    // A weak notify carries just one plain pointer, so the reference is put on the heap. It keeps
    // the browser object alive until the page is gone and the handler has been told.
    auto* holder = new CefRefPtr<RendererBrowser>(browser);
    g_object_weak_ref(
        G_OBJECT(page),
        [](gpointer data, GObject*) {
          auto* kept = static_cast<CefRefPtr<RendererBrowser>*>(data);
          if (g_state && g_state->handler)
            g_state->handler->OnBrowserDestroyed(kept->get());
          // Comes after the callback because this may be the last reference to the browser object.
          delete kept;
        },
        holder);
  }
}

void OnWindowObjectCleared(WebKitScriptWorld* world,
                           WebKitWebPage* page,
                           WebKitFrame* frame,
                           gpointer) {
  if (!g_state || world != webkit_script_world_get_default())
    return;
  // Returns a reference owned by this function, released at the end.
  JSCContext* js_context = webkit_frame_get_js_context_for_script_world(frame, world);
  // Installed before the handler hears of the context, so the hook is already there when the
  // handler's own code runs.
  InstallConsoleHook(js_context, g_state->extension, page);
  CefRefPtr<RendererBrowser> browser = RendererBrowser::ForPage(page);
  CefRefPtr<RendererFrame> renderer_frame = browser->FrameFor(frame);
  // The frame learns its new script context before OnContextCreated, so a handler that goes
  // through the frame meets the current one.
  if (renderer_frame)
    renderer_frame->SetScriptContext(js_context);
  if (g_state->handler && renderer_frame) {
    CefRefPtr<CefV8Context> context = V8ContextFor(js_context, renderer_frame.get());
    // The callback runs inside the new context, so values it creates belong to it.
    context->Enter();
    g_state->handler->OnContextCreated(browser.get(), renderer_frame.get(), context);
    context->Exit();
  }
  g_object_unref(js_context);
}

}  // namespace

bool WebProcess::Attach(const CefMainArgs& args,
                        CefRefPtr<CefCommandLine> command_line,
                        CefRefPtr<CefApp> application) {
  // A second call is refused and leaves the first state as it is.
  if (g_state || !args.web_extension)
    return false;
  auto* extension = static_cast<WebKitWebExtension*>(args.web_extension);
  if (!WEBKIT_IS_WEB_EXTENSION(extension))
    return false;
  PinModule();
  // Set before any signal is connected, since OnPageCreated uses the state without a null test.
  g_state = new State();
  g_state->extension = extension;
  g_state->application = application;
  g_state->handler = application ? application->GetRenderProcessHandler() : nullptr;
  ReadEngineData(static_cast<const GVariant*>(args.web_extension_data), g_state);
  cef_internal::SetGlobalCommandLine(command_line);
  RendererBrowser::SetMaxPendingMessageBytes(MaxPendingMessageBytes(command_line));
  TaskThreads::Get().StartRenderer();

  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(OnExtensionMessage), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(OnWindowObjectCleared), nullptr);
  // Called last, when the state, the task threads and the signal handlers are all in place.
  if (g_state->handler)
    g_state->handler->OnWebKitInitialized();
  return true;
}

bool WebProcess::Attached() {
  return g_state != nullptr;
}

bool WebProcess::DeliverFromBrowser(WebKitWebPage* page, WebKitUserMessage* user_message) {
  CefRefPtr<CefProcessMessage> message = ProcessMessageFromUserMessage(user_message);
  // False leaves the message to others. After this point the result is true even when no handler
  // or browser object exists, and the message is then dropped.
  if (!message)
    return false;
  CefRefPtr<RendererBrowser> browser = RendererBrowser::FromPage(page);
  if (g_state && g_state->handler && browser) {
    // Delivery is always to the main frame, with the browser process named as the source.
    g_state->handler->OnProcessMessageReceived(browser.get(), browser->GetMainFrame(), PID_BROWSER,
                                               message);
  }
  return true;
}

}  // namespace engine
