#include "shell/simple_handler.h"

#include "include/base/cef_logging.h"
#include "include/cef_app.h"
#include "include/cef_command_line.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_helpers.h"
#include "shell/resource_hooks.h"
#include "shell/resource_setup.h"

RootWindowController* g_rwc = nullptr;

namespace {

SimpleHandler* g_instance = nullptr;

}  // namespace

SimpleHandler::SimpleHandler() {
  // One client serves every browser; a second one is a programming error.
  CHECK(!g_instance);
  g_instance = this;
  // The providers are installed on the IO thread; the first browser comes later.
  resource_manager_ = new CefResourceManager();
  SetupResourceManager(resource_manager_);
}

SimpleHandler::~SimpleHandler() {
  g_instance = nullptr;
  resource_manager_->RemoveAllProviders();
}

void SimpleHandler::Clean() {
  resource_manager_->RemoveAllProviders();
}

// static
SimpleHandler* SimpleHandler::GetInstance() {
  return g_instance;
}

// static
bool SimpleHandler::IsChromeRuntimeEnabled() {
  static const bool enabled = [] {
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    return command_line && command_line->HasSwitch("enable-chrome-runtime");
  }();
  return enabled;
}

// CefRequestHandler

CefRefPtr<CefResourceRequestHandler> SimpleHandler::GetResourceRequestHandler(CefRefPtr<CefBrowser>,
                                                                              CefRefPtr<CefFrame>,
                                                                              CefRefPtr<CefRequest>,
                                                                              bool,
                                                                              bool,
                                                                              const CefString&,
                                                                              bool&) {
  CEF_REQUIRE_IO_THREAD();
  return this;
}

// CefResourceRequestHandler

cef_return_value_t SimpleHandler::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
                                                       CefRefPtr<CefFrame> frame,
                                                       CefRefPtr<CefRequest> request,
                                                       CefRefPtr<CefCallback> callback) {
  return ForwardBeforeResourceLoad(resource_manager_, browser, frame, request, callback);
}

CefRefPtr<CefResourceHandler> SimpleHandler::GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                                CefRefPtr<CefFrame> frame,
                                                                CefRefPtr<CefRequest> request) {
  return ForwardGetResourceHandler(resource_manager_, browser, frame, request);
}

// CefLifeSpanHandler

bool SimpleHandler::OnBeforePopup(CefRefPtr<CefBrowser>,
                                  CefRefPtr<CefFrame>,
                                  const CefString&,
                                  const CefString&,
                                  CefLifeSpanHandler::WindowOpenDisposition,
                                  bool,
                                  const CefPopupFeatures&,
                                  CefWindowInfo&,
                                  CefRefPtr<CefClient>&,
                                  CefBrowserSettings&,
                                  CefRefPtr<CefDictionaryValue>&,
                                  bool*) {
  CEF_REQUIRE_UI_THREAD();
  // Every popup is allowed and becomes a browser of this client in a window of its own.
  return false;
}

void SimpleHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  if (!main_browser_)
    main_browser_ = browser;
  else
    PlatformFocusBrowser(browser);
  browsers_.push_back(browser);
}

bool SimpleHandler::DoClose(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  // Once the main browser closes, the whole program is on its way out; the main window
  // lets itself close from then on. A popup closing changes nothing.
  if (main_browser_ && main_browser_->IsSame(browser))
    closing_ = true;
  return false;
}

void SimpleHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  for (auto it = browsers_.begin(); it != browsers_.end(); ++it) {
    if ((*it)->IsSame(browser)) {
      browsers_.erase(it);
      break;
    }
  }
  if (main_browser_ && main_browser_->IsSame(browser))
    main_browser_ = nullptr;
  // The program lives as long as any browser does, popups included.
  if (browsers_.empty())
    CefQuitMessageLoop();
}

void SimpleHandler::CloseAllBrowsers(bool force_close) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefRefPtr<SimpleHandler> self(this);
    CefPostTask(TID_UI, [self, force_close] { self->CloseAllBrowsers(force_close); });
    return;
  }
  // Closing one browser may change the list (a refused close leaves it, a synchronous
  // close removes it), so walk a copy.
  const std::list<CefRefPtr<CefBrowser>> browsers = browsers_;
  for (const auto& browser : browsers)
    browser->GetHost()->CloseBrowser(force_close);
}
