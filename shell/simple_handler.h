// The one client of the bank browser. Every browser of the program uses it: the main
// browser that the main window creates, the popups that pages open and the developer
// tools. It keeps the list of open browsers and ends the message loop when the last of
// them has closed.
#pragma once

#include <list>
#include <string>
#include <vector>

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

  // CefDisplayHandler (simple_handler_display.cc)
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
  void OnAddressChange(CefRefPtr<CefBrowser> browser,
                       CefRefPtr<CefFrame> frame,
                       const CefString& url) override;
  bool OnConsoleMessage(CefRefPtr<CefBrowser> browser,
                        cef_log_severity_t level,
                        const CefString& message,
                        const CefString& source,
                        int line) override;

  // CefLoadHandler (simple_handler_load.cc)
  void OnLoadStart(CefRefPtr<CefBrowser> browser,
                   CefRefPtr<CefFrame> frame,
                   TransitionType transition_type) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser,
                   CefRefPtr<CefFrame> frame,
                   ErrorCode error_code,
                   const CefString& error_text,
                   const CefString& failed_url) override;
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser,
                            bool is_loading,
                            bool can_go_back,
                            bool can_go_forward) override;

  // CefRequestHandler (simple_handler_load.cc): every navigation goes ahead.
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                      CefRefPtr<CefFrame> frame,
                      CefRefPtr<CefRequest> request,
                      bool user_gesture,
                      bool is_redirect) override;

  // CefDownloadHandler (simple_handler_download.cc)
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser,
                        CefRefPtr<CefDownloadItem> download_item,
                        const CefString& suggested_name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override;
  void OnDownloadUpdated(CefRefPtr<CefBrowser> browser,
                         CefRefPtr<CefDownloadItem> download_item,
                         CefRefPtr<CefDownloadItemCallback> callback) override;

  // CefContextMenuHandler (simple_handler_menu.cc): one item, the developer tools.
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params,
                           CefRefPtr<CefMenuModel> model) override;
  bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser,
                            CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefContextMenuParams> params,
                            int command_id,
                            EventFlags event_flags) override;
  // Opens the developer tools of browser; callable from any thread.
  void ShowDevelopTools(CefRefPtr<CefBrowser> browser);

  // CefDragHandler (simple_handler_input.cc): drags that offer a link are refused.
  bool OnDragEnter(CefRefPtr<CefBrowser> browser,
                   CefRefPtr<CefDragData> drag_data,
                   DragOperationsMask mask) override;

  // CefKeyboardHandler (simple_handler_input.cc): the page sees every key first; left
  // Control+0 resets the zoom.
  bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser,
                     const CefKeyEvent& event,
                     CefEventHandle os_event,
                     bool* is_keyboard_shortcut) override;
  bool OnKeyEvent(CefRefPtr<CefBrowser> browser,
                  const CefKeyEvent& event,
                  CefEventHandle os_event) override;

  // CefJSDialogHandler (simple_handler_dialogs.cc): alert and confirm as the client's own
  // modal alerts; prompts are the engine's.
  bool OnJSDialog(CefRefPtr<CefBrowser> browser,
                  const CefString& origin_url,
                  JSDialogType dialog_type,
                  const CefString& message_text,
                  const CefString& default_prompt_text,
                  CefRefPtr<CefJSDialogCallback> callback,
                  bool& suppress_message) override;

  // CefDialogHandler (simple_handler_dialogs.cc): the engine's own file dialogs.
  bool OnFileDialog(CefRefPtr<CefBrowser> browser,
                    FileDialogMode mode,
                    const CefString& title,
                    const CefString& default_file_path,
                    const std::vector<CefString>& accept_filters,
                    int selected_accept_filter,
                    CefRefPtr<CefFileDialogCallback> callback) override;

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
  // Shows a modal warning alert over browser's window with the message, the informative
  // text and the buttons in this order; answers the index of the button clicked, or -1
  // when the alert was dismissed without a button.
  int PlatformRunAlert(CefRefPtr<CefBrowser> browser,
                       const std::string& message,
                       const std::string& informative,
                       const std::vector<std::string>& buttons);
  // Closes the native window that holds browser's view.
  void PlatformCloseWindow(CefRefPtr<CefBrowser> browser);

  std::list<CefRefPtr<CefBrowser>> browsers_;
  CefRefPtr<CefBrowser> main_browser_;
  CefRefPtr<CefResourceManager> resource_manager_;

  IMPLEMENT_REFCOUNTING(SimpleHandler);
};
