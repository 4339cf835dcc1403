#include "engine/renderer_browser.h"

#include <utility>

#include "engine/process_messages.h"
#include "engine/v8_impl.h"
#include "engine/web_process.h"

namespace engine {
namespace {

constexpr char kBrowserKey[] = "velmora-renderer-browser";

// The browser process's reply to a process message, if it sent one, arrives like any of
// its messages; a message it left unanswered ends here without one.
void OnReplyFromView(GObject* page, GAsyncResult* result, gpointer) {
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

CefString RendererFrame::GetURL() {
  const char* uri = frame_ ? webkit_frame_get_uri(frame_) : nullptr;
  return CefString(uri ? uri : "");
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
  if (target_process != PID_BROWSER || !message || !browser_ || !browser_->page())
    return;
  webkit_web_page_send_message_to_view(browser_->page(), UserMessageFromProcessMessage(message),
                                       nullptr, &OnReplyFromView, nullptr);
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
    : page_(page), identifier_(static_cast<int>(webkit_web_page_get_id(page))) {}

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
