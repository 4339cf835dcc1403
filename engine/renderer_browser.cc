#include "engine/renderer_browser.h"

#include <optional>
#include <string>
#include <utility>

#include "engine/process_messages.h"
#include "engine/v8_impl.h"
#include "engine/web_process.h"
#include "include/base/cef_logging.h"

namespace engine {
namespace {

constexpr char kBrowserKey[] = "velmora-renderer-browser";

size_t g_max_pending_message_bytes = kDefaultMaxPendingMessageBytes;

// A message on its way: the browser it counts against and its size.
struct PendingMessage {
  CefRefPtr<RendererBrowser> browser;
  size_t bytes;
};

// The browser process's reply to a process message, if it sent one, arrives like any of
// its messages; a message it left unanswered ends here without one. Either way the
// browser process has handled it.
void OnReplyFromView(GObject* page, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingMessage*>(data);
  pending->browser->ReleasePending(pending->bytes);
  delete pending;
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &error);
  if (error)
    g_error_free(error);
  if (!reply)
    return;
  WebProcess::DeliverFromBrowser(WEBKIT_WEB_PAGE(page), reply);
  g_object_unref(reply);
}

}  // namespace

// ---- RendererFrame

RendererFrame::RendererFrame(RendererBrowser* browser, WebKitFrame* frame)
    : browser_(browser),
      frame_(frame),
      identifier_(static_cast<int64_t>(webkit_frame_get_id(frame))) {
  g_object_weak_ref(G_OBJECT(frame_), &RendererFrame::OnFrameGone, this);
}

RendererFrame::~RendererFrame() {
  Detach();
}

void RendererFrame::OnFrameGone(gpointer self_ptr, GObject*) {
  auto* self = static_cast<RendererFrame*>(self_ptr);
  self->frame_ = nullptr;
  // The document's context holds a reference to this frame object; letting it go may end
  // this object, so nothing of it is touched afterwards.
  if (JSCContext* context = std::exchange(self->script_context_, nullptr))
    g_object_unref(context);
}

void RendererFrame::SetScriptContext(JSCContext* context) {
  if (context)
    g_object_ref(context);
  if (script_context_)
    g_object_unref(script_context_);
  script_context_ = context;
}

void RendererFrame::Detach() {
  browser_ = nullptr;
  SetScriptContext(nullptr);
  if (frame_) {
    g_object_weak_unref(G_OBJECT(frame_), &RendererFrame::OnFrameGone, this);
    frame_ = nullptr;
  }
}

void RendererFrame::LoadRequest(CefRefPtr<CefRequest> request) {
  if (request)
    LoadURL(request->GetURL());
}

void RendererFrame::LoadURL(const CefString& url) {
  // A web process cannot navigate directly; the document does it.
  if (CefRefPtr<CefV8Context> context = GetV8Context()) {
    CefRefPtr<CefV8Value> location = CefV8Value::CreateString(url);
    CefRefPtr<CefV8Value> window = context->GetGlobal();
    if (window && location) {
      CefRefPtr<CefV8Value> result;
      CefRefPtr<CefV8Exception> exception;
      context->Enter();
      window->SetValue("__velmoraNavigateTo", location, V8_PROPERTY_ATTRIBUTE_NONE);
      context->Eval(
          "window.location.href = window.__velmoraNavigateTo;"
          "delete window.__velmoraNavigateTo;",
          CefString(), 0, result, exception);
      context->Exit();
    }
  }
}

void RendererFrame::ExecuteJavaScript(const CefString& code,
                                      const CefString& script_url,
                                      int start_line) {
  if (CefRefPtr<CefV8Context> context = GetV8Context()) {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    context->Eval(code, script_url, start_line, result, exception);
  }
}

bool RendererFrame::IsMain() {
  return frame_ && webkit_frame_is_main_frame(frame_);
}

std::string RendererFrame::ReadInEngineWorld(const char* expression) {
  // The document is asked itself, from a script world of the engine's own, where no page
  // script can change what its properties read.
  if (!frame_)
    return std::string();
  static WebKitScriptWorld* const world = webkit_script_world_new();
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame_, world);
  if (!context)
    return std::string();
  std::string text;
  if (JSCValue* value = jsc_context_evaluate(context, expression, -1)) {
    if (jsc_value_is_string(value))
      text = ScriptValueText(value);
    g_object_unref(value);
  }
  jsc_context_clear_exception(context);
  g_object_unref(context);
  return text;
}

CefString RendererFrame::GetURL() {
  // The address of the document the frame shows now. WebKit's frame address names a
  // navigation's target before that document replaces the current one.
  return CefString(ReadInEngineWorld("document.URL"));
}

std::string RendererFrame::GetDocumentOrigin() {
  // The document's own origin, which a sandbox (the frame's attribute or the page's
  // Content-Security-Policy) makes opaque, "null", while its address stays the site's.
  return ReadInEngineWorld("self.origin");
}

CefRefPtr<CefBrowser> RendererFrame::GetBrowser() {
  return browser_;
}

CefRefPtr<CefV8Context> RendererFrame::GetV8Context() {
  if (!frame_ || !browser_)
    return nullptr;
  return V8ContextForFrame(this);
}

void RendererFrame::SendProcessMessage(CefProcessId target_process,
                                       CefRefPtr<CefProcessMessage> message) {
  if (target_process != PID_BROWSER || !message || !browser_)
    return;
  browser_->SendToBrowser(message);
}

// ---- RendererBrowser

CefRefPtr<RendererBrowser> RendererBrowser::ForPage(WebKitWebPage* page) {
  if (CefRefPtr<RendererBrowser> existing = FromPage(page))
    return existing;
  CefRefPtr<RendererBrowser> browser = new RendererBrowser(page);
  // The page owns one counted reference, dropped when the page goes.
  browser->AddRef();
  g_object_set_data_full(G_OBJECT(page), kBrowserKey, browser.get(), [](gpointer data) {
    auto* gone = static_cast<RendererBrowser*>(data);
    gone->Detach();
    gone->Release();
  });
  return browser;
}

CefRefPtr<RendererBrowser> RendererBrowser::FromPage(WebKitWebPage* page) {
  if (!page)
    return nullptr;
  return static_cast<RendererBrowser*>(g_object_get_data(G_OBJECT(page), kBrowserKey));
}

RendererBrowser::RendererBrowser(WebKitWebPage* page)
    : page_(page),
      identifier_(static_cast<int>(webkit_web_page_get_id(page))),
      budget_(g_max_pending_message_bytes) {}

void RendererBrowser::SetMaxPendingMessageBytes(size_t bytes) {
  g_max_pending_message_bytes = bytes;
}

void RendererBrowser::SendToBrowser(CefRefPtr<CefProcessMessage> message) {
  if (!page_ || !message)
    return;
  WebKitUserMessage* user_message = UserMessageFromProcessMessage(message);
  g_object_ref_sink(user_message);
  const size_t bytes = g_variant_get_size(webkit_user_message_get_parameters(user_message));
  if (!budget_.Reserve(bytes)) {
    const std::string kind = "Process messages of page " + std::to_string(identifier_) + " dropped";
    if (std::optional<std::string> line = dropped_.Note(kind, [&] {
          return "Process message \"" + message->GetName().ToString() + "\" of " +
                 std::to_string(bytes) + " bytes from page " + std::to_string(identifier_) +
                 " dropped: the browser process has not yet handled " +
                 std::to_string(budget_.pending()) + " bytes of its messages (limit " +
                 std::to_string(budget_.limit()) + ")";
        }))
      LOG(WARNING) << *line;
    g_object_unref(user_message);
    return;
  }
  webkit_web_page_send_message_to_view(page_, user_message, nullptr, &OnReplyFromView,
                                       new PendingMessage{this, bytes});
  g_object_unref(user_message);
}

void RendererBrowser::ReleasePending(size_t bytes) {
  budget_.Release(bytes);
}

RendererBrowser::~RendererBrowser() {
  Detach();
}

void RendererBrowser::Detach() {
  page_ = nullptr;
  for (auto& [id, frame] : frames_)
    frame->Detach();
  frames_.clear();
}

CefRefPtr<RendererFrame> RendererBrowser::FrameFor(WebKitFrame* frame) {
  if (!frame || !page_)
    return nullptr;
  int64_t id = static_cast<int64_t>(webkit_frame_get_id(frame));
  auto it = frames_.find(id);
  if (it != frames_.end() && it->second->frame() == frame)
    return it->second;
  CefRefPtr<RendererFrame> created = new RendererFrame(this, frame);
  frames_[id] = created;
  // Forget frames whose WebKitFrame has gone.
  for (auto i = frames_.begin(); i != frames_.end();) {
    if (!i->second->IsValid())
      i = frames_.erase(i);
    else
      ++i;
  }
  return created;
}

CefRefPtr<CefFrame> RendererBrowser::GetMainFrame() {
  if (!page_)
    return nullptr;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* main_frame = webkit_web_page_get_main_frame(page_);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return FrameFor(main_frame);
}

CefRefPtr<CefFrame> RendererBrowser::GetFrame(int64_t identifier) {
  auto it = frames_.find(identifier);
  return it != frames_.end() && it->second->IsValid() ? it->second : nullptr;
}

CefRefPtr<CefFrame> RendererBrowser::GetFrame(const CefString& name) {
  return name.empty() ? GetMainFrame() : nullptr;
}

void RendererBrowser::GetFrameIdentifiers(std::vector<int64_t>& identifiers) {
  identifiers.clear();
  for (const auto& [id, frame] : frames_) {
    if (frame->IsValid())
      identifiers.push_back(id);
  }
}

void RendererBrowser::GetFrameNames(std::vector<CefString>& names) {
  names.clear();
  for (const auto& [id, frame] : frames_) {
    if (frame->IsValid())
      names.push_back(CefString());
  }
}

}  // namespace engine
