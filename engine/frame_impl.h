// The main frame of a browser in the browser process. The web engine's UI process sees
// only the main frame of each page, so every browser has exactly this one frame.
#pragma once

#include "include/cef_frame.h"

namespace engine {

class BrowserHostImpl;

class FrameImpl : public CefFrame {
 public:
  explicit FrameImpl(BrowserHostImpl* browser) : browser_(browser) {}

  // The browser has gone: the frame answers as invalid from now on.
  void Detach() { browser_ = nullptr; }

  bool IsValid() override;
  void Undo() override;
  void Redo() override;
  void Cut() override;
  void Copy() override;
  void Paste() override;
  void SelectAll() override;
  void LoadRequest(CefRefPtr<CefRequest> request) override;
  void LoadURL(const CefString& url) override;
  void ExecuteJavaScript(const CefString& code,
                         const CefString& script_url,
                         int start_line) override;
  bool IsMain() override { return true; }
  bool IsFocused() override;
  CefString GetName() override { return CefString(); }
  int64_t GetIdentifier() override;
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefString GetURL() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }
  void SendProcessMessage(CefProcessId target_process,
                          CefRefPtr<CefProcessMessage> message) override;

 private:
  // Not counted: the browser owns the frame and detaches it when it goes.
  BrowserHostImpl* browser_;

  IMPLEMENT_REFCOUNTING(FrameImpl);
};

}  // namespace engine
