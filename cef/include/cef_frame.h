// A frame of a browser: the main document or an inner frame.
#pragma once

#include <cstdint>

#include "include/cef_base.h"
#include "include/cef_process_message.h"
#include "include/cef_request.h"
#include "include/cef_string.h"
#include "include/cef_v8.h"

class CefBrowser;

class CefFrame : public virtual CefBaseRefCounted {
 public:
  // False once the frame has gone (its browser closed or its document went away).
  virtual bool IsValid() = 0;
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  virtual void Cut() = 0;
  virtual void Copy() = 0;
  virtual void Paste() = 0;
  virtual void SelectAll() = 0;
  virtual void LoadRequest(CefRefPtr<CefRequest> request) = 0;
  virtual void LoadURL(const CefString& url) = 0;
  // Runs script in the frame. script_url and start_line only label errors.
  virtual void ExecuteJavaScript(const CefString& code,
                                 const CefString& script_url,
                                 int start_line) = 0;
  virtual bool IsMain() = 0;
  virtual bool IsFocused() = 0;
  virtual CefString GetName() = 0;
  // Unique in its process; the main frame's identifier stays for the browser's life.
  virtual int64_t GetIdentifier() = 0;
  virtual CefRefPtr<CefFrame> GetParent() = 0;
  virtual CefString GetURL() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // The frame's script context. Only in a renderer, on its main thread; null elsewhere.
  virtual CefRefPtr<CefV8Context> GetV8Context() = 0;
  // Sends a message to the other side: from the browser process to the frame's renderer
  // (PID_RENDERER), or from a renderer to the browser process (PID_BROWSER).
  virtual void SendProcessMessage(CefProcessId target_process,
                                  CefRefPtr<CefProcessMessage> message) = 0;
};
