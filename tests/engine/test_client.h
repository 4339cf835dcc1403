// A recording client for the window tests: keeps its browsers as the application's client
// does and ends the message loop when the last one has closed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_client.h"
#include "include/cef_task.h"

// Turns engine callbacks into a list of text events that tests can search, and gives tests a few
// switches and hooks to steer it. The client returns itself for the handlers it implements, so one
// object sees life span, load, display and dialog callbacks in a single order. Browsers are held
// from OnAfterCreated until OnBeforeClose, and when the last is removed the message loop is told
// to quit, which ends a test's wait for closing. Tests set flags and hooks beforehand and then
// look for exact events or prefixes.
class TestClient : public CefClient,
                   public CefLifeSpanHandler,
                   public CefLoadHandler,
                   public CefDisplayHandler,
                   public CefJSDialogHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return this; }

  bool OnBeforePopup(CefRefPtr<CefBrowser>,
                     CefRefPtr<CefFrame>,
                     const CefString& target_url,
                     const CefString&,
                     WindowOpenDisposition,
                     bool,
                     const CefPopupFeatures&,
                     CefWindowInfo&,
                     CefRefPtr<CefClient>&,
                     CefBrowserSettings&,
                     CefRefPtr<CefDictionaryValue>&,
                     bool*) override {
    Record("popup-request " + target_url.ToString());
    // True stops the popup; the request is recorded either way.
    return block_popups;
  }
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
    // A creation off the UI thread shows in the text: a popup there gives "created popup off-ui",
    // so a test for "created popup" fails.
    Record(std::string("created") + (browser->IsPopup() ? " popup" : "") +
           (CefCurrentlyOn(TID_UI) ? "" : " off-ui"));
    browsers.push_back(browser);
  }
  bool DoClose(CefRefPtr<CefBrowser> browser) override {
    Record("do-close " + std::to_string(browser->GetIdentifier()));
    // False lets the close go on, so OnBeforeClose can follow.
    return false;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {
    Record("before-close " + std::to_string(browser->GetIdentifier()));
    for (auto it = browsers.begin(); it != browsers.end(); ++it) {
      // Compared with IsSame, because the callback may pass a different object for the same
      // browser.
      if ((*it)->IsSame(browser)) {
        browsers.erase(it);
        // The erase invalidates the iterator, so the loop must stop here.
        break;
      }
    }
    if (browsers.empty())
      CefQuitMessageLoop();
  }

  void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, TransitionType) override {
    Record("load-start " + frame->GetURL().ToString());
  }
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int) override {
    Record("load-end");
    ++loads_ended;
    if (on_load_end)
      on_load_end(browser);
  }
  void OnLoadError(CefRefPtr<CefBrowser> browser,
                   CefRefPtr<CefFrame> frame,
                   ErrorCode code,
                   const CefString& text,
                   const CefString& url) override {
    Record("load-error " + std::to_string(code) + " " + text.ToString() + " " + url.ToString());
    if (on_load_error)
      on_load_error(browser, frame, code);
  }

  void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) override {
    Record("title " + title.ToString());
  }
  bool OnConsoleMessage(CefRefPtr<CefBrowser>,
                        cef_log_severity_t,
                        const CefString& message,
                        const CefString&,
                        int) override {
    Record("console " + message.ToString());
    if (on_console)
      on_console(message.ToString());
    // True marks the message as handled and keeps it out of the default console output.
    return true;
  }

  bool OnBeforeUnloadDialog(CefRefPtr<CefBrowser>,
                            const CefString&,
                            bool,
                            CefRefPtr<CefJSDialogCallback> callback) override {
    Record("beforeunload");
    // Answered on the spot from leave_page, and true tells the engine that no dialog of its own is
    // needed.
    callback->Continue(leave_page, CefString());
    return true;
  }

  bool Saw(const std::string& event) const {
    for (const std::string& e : events) {
      if (e == event)
        return true;
    }
    return false;
  }
  bool SawPrefix(const std::string& prefix) const {
    for (const std::string& e : events) {
      // A search that may only match at position 0, so "title done" finds "title done legacy" but
      // not "my title done".
      if (e.rfind(prefix, 0) == 0)
        return true;
    }
    return false;
  }
  int Count(const std::string& event) const {
    int n = 0;
    // The comparison counts as 1 or 0, so n ends as the number of exact matches.
    for (const std::string& e : events)
      n += e == event;
    return n;
  }

  std::vector<std::string> events;
  // These references keep the browsers alive; an entry must go in OnBeforeClose or the loop never
  // quits.
  std::vector<CefRefPtr<CefBrowser>> browsers;
  int loads_ended = 0;
  bool block_popups = false;
  bool leave_page = true;
  // The hooks are optional: an empty one is skipped. Each runs after its event is recorded, so it
  // can already find that event in the list.
  std::function<void(CefRefPtr<CefBrowser>)> on_load_end;
  std::function<void(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int)> on_load_error;
  std::function<void(const std::string&)> on_console;

 private:
  // Takes no lock, so callbacks must arrive on the thread that reads events; RoutingClient keeps
  // its IO thread notes in a separate, guarded vector.
  void Record(const std::string& event) { events.push_back(event); }

  IMPLEMENT_REFCOUNTING(TestClient);
};

// The application object of the window tests: adds the sub-process switches the
// renderer side should see.
class TestApp : public CefApp, public CefBrowserProcessHandler {
 public:
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) override {
    command_line->AppendSwitch("use-mock-keychain");
    // This name is passed with its dashes and the others without, so AppendSwitch sees both
    // spellings.
    command_line->AppendSwitch("--enable-npapi");
    command_line->AppendSwitch("allow-running-insecure-content");
    command_line->AppendSwitch("enable-media-stream");
    command_line->AppendSwitchWithValue("proxy-bypass-list", "localhost,127.0.0.1");
    // The bank's origin for the bridge build of the renderer module.
    command_line->AppendSwitchWithValue("bridge-origins", "https://bank.test");
  }
  void OnContextInitialized() override { context_initialized_on_ui = CefCurrentlyOn(TID_UI); }

  // Stays false both when the callback never ran and when it ran on another thread.
  bool context_initialized_on_ui = false;

 private:
  IMPLEMENT_REFCOUNTING(TestApp);
};
