// Browser creation; the work is the engine module's.
#include "include/base/cef_logging.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_request_context.h"
#include "include/internal/cef_engine_api.h"

// Returns false without an engine, otherwise the engine's own answer. The request context is not
// passed on, so the choice of context has no effect on this call.
bool CefBrowserHost::CreateBrowser(const CefWindowInfo& window_info,
                                   CefRefPtr<CefClient> client,
                                   const CefString& url,
                                   const CefBrowserSettings& settings,
                                   CefRefPtr<CefDictionaryValue> extra_info,
                                   CefRefPtr<CefRequestContext> /*request_context*/) {
  cef_internal::EngineApi* engine = cef_internal::GetEngine();
  if (!engine) {
    LOG(ERROR) << "CefBrowserHost::CreateBrowser called before the engine module was loaded";
    return false;
  }
  return engine->CreateBrowser(window_info, client, url, settings, extra_info);
}

// Does the same as CreateBrowser but hands back the browser itself, so a missing engine shows as
// null instead of false. The request context is left out here too.
CefRefPtr<CefBrowser> CefBrowserHost::CreateBrowserSync(
    const CefWindowInfo& window_info,
    CefRefPtr<CefClient> client,
    const CefString& url,
    const CefBrowserSettings& settings,
    CefRefPtr<CefDictionaryValue> extra_info,
    CefRefPtr<CefRequestContext> /*request_context*/) {
  cef_internal::EngineApi* engine = cef_internal::GetEngine();
  if (!engine) {
    LOG(ERROR) << "CefBrowserHost::CreateBrowserSync called before the engine module was loaded";
    return nullptr;
  }
  return engine->CreateBrowserSync(window_info, client, url, settings, extra_info);
}

// A missing engine gives null without a log line, unlike the two creation calls above, so the
// caller has to test the result to notice it.
CefRefPtr<CefRequestContext> CefRequestContext::GetGlobalContext() {
  cef_internal::EngineApi* engine = cef_internal::GetEngine();
  return engine ? engine->GetGlobalRequestContext() : nullptr;
}
