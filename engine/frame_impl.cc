/*
 * Carries out a frame's operations on the web view of its browser. Calls that change something go
 * through RUN_ON_UI, while getters that need the view answer with an empty or false value on other
 * threads, as they cannot wait for a posted task. A frame without a browser_ is no longer valid,
 * and its methods then do nothing or return defaults.
 */
#include "engine/frame_impl.h"

#include "engine/browser_host_impl.h"
#include "engine/process_messages.h"
#include "engine/task_threads.h"
#include "engine/url_routing.h"

namespace engine {
namespace {

bool OnUI() {
  return TaskThreads::Get().CurrentlyOn(TID_UI);
}

}  // namespace

// Mutating calls from other threads are carried to the UI thread; the frame keeps
// itself alive until they run.
#define RUN_ON_UI(call)                                   \
  if (!OnUI()) {                                          \
    CefRefPtr<FrameImpl> self(this);                      \
    TaskThreads::Get().Post(TID_UI, [=] { self->call; }); \
    return;                                               \
  }

bool FrameImpl::IsValid() {
  return browser_ != nullptr;
}

void FrameImpl::Undo() {
  // On another thread this posts the same call with copies of its arguments and returns; the
  // posted call passes straight through. What follows therefore runs on the UI thread only, and
  // browser_ must be tested after this line, not before, because it can change while the task
  // waits.
  RUN_ON_UI(Undo());
  if (browser_)
    webkit_web_view_execute_editing_command(browser_->view(), WEBKIT_EDITING_COMMAND_UNDO);
}

void FrameImpl::Redo() {
  RUN_ON_UI(Redo());
  if (browser_)
    webkit_web_view_execute_editing_command(browser_->view(), WEBKIT_EDITING_COMMAND_REDO);
}

void FrameImpl::Cut() {
  RUN_ON_UI(Cut());
  if (browser_)
    webkit_web_view_execute_editing_command(browser_->view(), WEBKIT_EDITING_COMMAND_CUT);
}

void FrameImpl::Copy() {
  RUN_ON_UI(Copy());
  if (browser_)
    webkit_web_view_execute_editing_command(browser_->view(), WEBKIT_EDITING_COMMAND_COPY);
}

void FrameImpl::Paste() {
  RUN_ON_UI(Paste());
  if (browser_)
    webkit_web_view_execute_editing_command(browser_->view(), WEBKIT_EDITING_COMMAND_PASTE);
}

void FrameImpl::SelectAll() {
  RUN_ON_UI(SelectAll());
  if (browser_)
    webkit_web_view_execute_editing_command(browser_->view(), WEBKIT_EDITING_COMMAND_SELECT_ALL);
}

void FrameImpl::LoadRequest(CefRefPtr<CefRequest> request) {
  if (request)
    LoadURL(request->GetURL());
}

void FrameImpl::LoadURL(const CefString& url) {
  RUN_ON_UI(LoadURL(url));
  if (!browser_)
    return;
  browser_->NoteNavigationStarted();
  // While a load error is being reported, the new load is posted as a task of its own instead of
  // starting inside the report. The task holds the browser, but tests the view again, as that may
  // be gone by then.
  if (browser_->reporting_load_error()) {
    CefRefPtr<BrowserHostImpl> browser = browser_;
    std::string uri = url.ToString();
    TaskThreads::Get().Post(TID_UI, [browser, uri] {
      if (browser->view())
        webkit_web_view_load_uri(browser->view(), uri.c_str());
    });
    return;
  }
  webkit_web_view_load_uri(browser_->view(), url.ToString().c_str());
}

void FrameImpl::ExecuteJavaScript(const CefString& code,
                                  const CefString& script_url,
                                  int start_line) {
  RUN_ON_UI(ExecuteJavaScript(code, script_url, start_line));
  if (!browser_)
    return;
  std::string source = code.ToString();
  std::string url = script_url.ToString();
  // The explicit length lets the source contain null characters. The null world name selects the
  // page's own script world, and without a callback neither the result nor an exception comes back
  // to the caller.
  webkit_web_view_evaluate_javascript(
      browser_->view(), source.c_str(), static_cast<gssize>(source.size()), nullptr,
      url.empty() ? nullptr : url.c_str(), nullptr, nullptr, nullptr);
}

bool FrameImpl::IsFocused() {
  return browser_ && OnUI() && gtk_widget_has_focus(GTK_WIDGET(browser_->view()));
}

int64_t FrameImpl::GetIdentifier() {
  // Needs no UI thread, unlike the getters that ask the view; 0 stands for a frame without a
  // browser.
  return browser_ ? browser_->GetIdentifier() : 0;
}

CefString FrameImpl::GetURL() {
  if (!browser_ || !OnUI())
    return CefString();
  const char* uri = webkit_web_view_get_uri(browser_->view());
  // A routed document keeps the address the page asked for.
  return CefString(OriginalUriFor(uri ? uri : ""));
}

CefRefPtr<CefBrowser> FrameImpl::GetBrowser() {
  return browser_;
}

void FrameImpl::SendProcessMessage(CefProcessId target_process,
                                   CefRefPtr<CefProcessMessage> message) {
  if (target_process != PID_RENDERER || !message)
    return;
  RUN_ON_UI(SendProcessMessage(target_process, message));
  // The message is first offered as the reply to one being handled, and goes to the page as a new
  // message only when that is declined.
  if (browser_ && !browser_->ReplyToMessageInHand(message))
    SendProcessMessageToPage(browser_->view(), message);
}

#undef RUN_ON_UI

}  // namespace engine
