// Requests for http(s) addresses that the application answers itself.
#pragma once

#include "include/cef_string.h"

// Declares that every request whose URL begins with url_prefix (an "http://" or
// "https://" address, such as "http://cache/") is offered to the client's resource hooks
// (CefRequestHandler::GetResourceRequestHandler, then the resource request handler's
// OnBeforeResourceLoad and GetResourceHandler, on the IO thread) instead of the network,
// as requests of registered custom schemes are. The https form of an http prefix is
// included: pages served over https have such requests upgraded before they leave the
// page, and they are handed to the client with their http address. A prefix needs a
// host; the client should declare it before it creates the browsers that use it. Any
// thread; false when the engine is not running or the prefix is not an http(s) address
// with a host.
bool CefRegisterRoutedUrlPrefix(const CefString& url_prefix);
