// The browser client's resource hooks, forwarded to its resource manager with the trace
// lines on standard output. Call them from the client's OnBeforeResourceLoad and
// GetResourceHandler (IO thread).
#pragma once

#include "include/cef_browser.h"
#include "include/cef_callback.h"
#include "include/cef_frame.h"
#include "include/cef_request.h"
#include "include/cef_resource_handler.h"
#include "include/wrapper/cef_resource_manager.h"

cef_return_value_t ForwardBeforeResourceLoad(CefRefPtr<CefResourceManager> resource_manager,
                                             CefRefPtr<CefBrowser> browser,
                                             CefRefPtr<CefFrame> frame,
                                             CefRefPtr<CefRequest> request,
                                             CefRefPtr<CefCallback> callback);

CefRefPtr<CefResourceHandler> ForwardGetResourceHandler(
    CefRefPtr<CefResourceManager> resource_manager,
    CefRefPtr<CefBrowser> browser,
    CefRefPtr<CefFrame> frame,
    CefRefPtr<CefRequest> request);
