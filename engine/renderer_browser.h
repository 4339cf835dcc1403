// Browsers and frames as a web process sees them: one browser per WebKitWebPage (with the
// page's identifier, which is the browser's identifier in the browser process too) and
// one frame per WebKitFrame.
#pragma once

#include <webkit2/webkit-web-extension.h>

#include <map>
#include <string>

#include "engine/message_budget.h"
#include "include/base/cef_repeat_log.h"
#include "include/cef_browser.h"

namespace engine {

class RendererBrowser;

class RendererFrame : public CefFrame {
 public:
  RendererFrame(RendererBrowser* browser, WebKitFrame* frame);
  ~RendererFrame() override;

  void Detach();
  WebKitFrame* frame() const { return frame_; }
  // Keeps the script context of the frame's current document (its wrapper, with the
  // engine's data on it) for as long as that document lives.
  void SetScriptContext(JSCContext* context);

  bool IsValid() override { return frame_ != nullptr; }
  void Undo() override {}
  void Redo() override {}
  void Cut() override {}
  void Copy() override {}
  void Paste() override {}
  void SelectAll() override {}
  void LoadRequest(CefRefPtr<CefRequest> request) override;
  void LoadURL(const CefString& url) override;
  void ExecuteJavaScript(const CefString& code,
                         const CefString& script_url,
                         int start_line) override;
  bool IsMain() override;
  bool IsFocused() override { return false; }
  CefString GetName() override { return CefString(); }
  int64_t GetIdentifier() override { return identifier_; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefString GetURL() override;
  // The security origin of the document the frame shows now ("null" when opaque), or
  // empty without a document.
  std::string GetDocumentOrigin();
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefV8Context> GetV8Context() override;
  void SendProcessMessage(CefProcessId target_process,
                          CefRefPtr<CefProcessMessage> message) override;

 private:
  static void OnFrameGone(gpointer self, GObject* frame);
  // The text that expression gives in the engine's own script world for the document the
  // frame shows now; empty when it gives no string.
  std::string ReadInEngineWorld(const char* expression);

  RendererBrowser* browser_;  // not counted; the browser detaches its frames
  WebKitFrame* frame_;        // weak: cleared when the frame object goes
  const int64_t identifier_;
  JSCContext* script_context_ = nullptr;

  IMPLEMENT_REFCOUNTING(RendererFrame);
};

class RendererBrowser : public CefBrowser {
 public:
  static CefRefPtr<RendererBrowser> ForPage(WebKitWebPage* page);
  static CefRefPtr<RendererBrowser> FromPage(WebKitWebPage* page);

  // The limit of what a page's messages not yet handled by the browser process may hold
  // (set once when the web process starts; pages made later use it).
  static void SetMaxPendingMessageBytes(size_t bytes);

  // The page has gone.
  void Detach();
  // Sends a process message to the browser process unless the page's pending messages
  // would then hold more than the limit; a refused message is dropped with a log line.
  void SendToBrowser(CefRefPtr<CefProcessMessage> message);
  // The browser process has handled a message of `bytes` that SendToBrowser sent.
  void ReleasePending(size_t bytes);
  WebKitWebPage* page() const { return page_; }
  // The frame object for a WebKitFrame of this page (made on first use).
  CefRefPtr<RendererFrame> FrameFor(WebKitFrame* frame);

  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  bool CanGoBack() override { return false; }
  void GoBack() override {}
  bool CanGoForward() override { return false; }
  void GoForward() override {}
  bool IsLoading() override { return false; }
  void Reload() override {}
  void ReloadIgnoreCache() override {}
  void StopLoad() override {}
  int GetIdentifier() override { return identifier_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override {
    return that && that->GetIdentifier() == identifier_;
  }
  bool IsPopup() override { return false; }
  bool HasDocument() override { return page_ != nullptr; }
  CefRefPtr<CefFrame> GetMainFrame() override;
  CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
  CefRefPtr<CefFrame> GetFrame(int64_t identifier) override;
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override;
  size_t GetFrameCount() override { return frames_.size(); }
  void GetFrameIdentifiers(std::vector<int64_t>& identifiers) override;
  void GetFrameNames(std::vector<CefString>& names) override;

 private:
  explicit RendererBrowser(WebKitWebPage* page);
  ~RendererBrowser() override;

  WebKitWebPage* page_;  // weak
  const int identifier_;
  std::map<int64_t, CefRefPtr<RendererFrame>> frames_;
  MessageBudget budget_;
  // Dropped messages: the first in full, then a count every 10 s.
  cef_logging::RepeatLog dropped_{std::chrono::seconds(10), 1, "Process messages dropped"};

  IMPLEMENT_REFCOUNTING(RendererBrowser);
};

}  // namespace engine
