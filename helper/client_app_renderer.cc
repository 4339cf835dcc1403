#include "helper/client_app_renderer.h"

#include "include/base/cef_logging.h"

namespace client {

void ClientAppRenderer::OnBrowserCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefDictionaryValue>) {}

void ClientAppRenderer::OnBrowserDestroyed(CefRefPtr<CefBrowser>) {}

void ClientAppRenderer::OnContextCreated(CefRefPtr<CefBrowser>,
                                         CefRefPtr<CefFrame>,
                                         CefRefPtr<CefV8Context>) {}

void ClientAppRenderer::OnContextReleased(CefRefPtr<CefBrowser>,
                                          CefRefPtr<CefFrame>,
                                          CefRefPtr<CefV8Context>) {}

void ClientAppRenderer::OnUncaughtException(CefRefPtr<CefBrowser>,
                                            CefRefPtr<CefFrame>,
                                            CefRefPtr<CefV8Context>,
                                            CefRefPtr<CefV8Exception>,
                                            CefRefPtr<CefV8StackTrace>) {}

void ClientAppRenderer::OnFocusedNodeChanged(CefRefPtr<CefBrowser>,
                                             CefRefPtr<CefFrame>,
                                             CefRefPtr<CefDOMNode>) {}

bool ClientAppRenderer::OnProcessMessageReceived(CefRefPtr<CefBrowser>,
                                                 CefRefPtr<CefFrame>,
                                                 CefProcessId source_process,
                                                 CefRefPtr<CefProcessMessage>) {
  CHECK(source_process == PID_BROWSER);
  return false;
}

}  // namespace client
