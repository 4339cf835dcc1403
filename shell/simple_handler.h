// The one client of the bank browser. Every browser of the program uses it: the main
// browser that the main window creates, the popups that pages open and the developer
// tools. It keeps the list of open browsers and ends the message loop when the last of
// them has closed.
#pragma once

#include <list>

#include "include/cef_client.h"
#include "include/cef_resource_request_handler.h"
#include "include/wrapper/cef_resource_manager.h"

class RootWindowController;

// The main window's controller; set when it is created, never cleared.
extern RootWindowController* g_rwc;

class SimpleHandler : public CefClient,
                      public CefDisplayHandler,
                      public CefLifeSpanHandler,
                      public CefLoadHandler,
                      public CefRequestHandler,
                      public CefResourceRequestHandler,
                      public CefDownloadHandler,
                      public CefContextMenuHandler,
                      public CefDragHandler,
                      public CefJSDialogHandler,
                      public CefKeyboardHandler,
                      public CefDialogHandler {
 public:
  SimpleHandler();
  ~SimpleHandler() override;

  // The client, or null before the main window has created it and after it has gone.
  static SimpleHandler* GetInstance();

  // Whether the program runs with "enable-chrome-runtime"; worked out once.
  static bool IsChromeRuntimeEnabled();

  // CefClient
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefDialogHandler> GetDialogHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
  CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  // The browser half of the pages' bridge: "callc", "asyncallc" and the "cmd_" messages.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefFrame> frame,
                                CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // CefDisplayHandler
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;

  // CefRequestHandler: every request of every browser goes through the resource manager,
  // which serves the client's own pages and cached files.
  CefRefPtr<CefResourceRequestHandler> GetResourceRequestHandler(
      CefRefPtr<CefBrowser> browser,
      CefRefPtr<CefFrame> frame,
      CefRefPtr<CefRequest> request,
      bool is_navigation,
      bool is_download,
      const CefString& request_initiator,
      bool& disable_default_handling) override;

  // CefResourceRequestHandler
  cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
                                          CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefRequest> request,
                                          CefRefPtr<CefCallback> callback) override;
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                   CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override;

  // CefLifeSpanHandler
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser,
                     CefRefPtr<CefFrame> frame,
                     const CefString& target_url,
                     const CefString& target_frame_name,
                     CefLifeSpanHandler::WindowOpenDisposition target_disposition,
                     bool user_gesture,
                     const CefPopupFeatures& popupFeatures,
                     CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client,
                     CefBrowserSettings& settings,
                     CefRefPtr<CefDictionaryValue>& extra_info,
                     bool* no_javascript_access) override;

  // Closes every browser of this client; callable from any thread. Without force a page
  // may still refuse through its unload handler.
  void CloseAllBrowsers(bool force_close);

  // Removes every provider from the resource manager.
  void Clean();

  // The first browser created with this client (the main window's), or null.
  CefRefPtr<CefBrowser> GetMainBrowser() const { return main_browser_; }

  // Set once the main browser has begun to close: every browser is on its way out.
  bool closing_ = false;

 private:
  // Platform hooks.
  void PlatformTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title);
  // Gives a popup's view the keyboard focus in its own window.
  void PlatformFocusBrowser(CefRefPtr<CefBrowser> browser);

  std::list<CefRefPtr<CefBrowser>> browsers_;
  CefRefPtr<CefBrowser> main_browser_;
  CefRefPtr<CefResourceManager> resource_manager_;

  IMPLEMENT_REFCOUNTING(SimpleHandler);
};
