#include "shell/resource_hooks.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "include/wrapper/cef_helpers.h"

namespace {

// Addresses in the trace leave out their query and fragment: those can carry session
// tokens, and standard output may end up in the system journal.
std::string TraceUrl(const std::string& url) {
  return url.substr(0, url.find_first_of("?#"));
}

}  // namespace

cef_return_value_t ForwardBeforeResourceLoad(CefRefPtr<CefResourceManager> resource_manager,
                                             CefRefPtr<CefBrowser> browser,
                                             CefRefPtr<CefFrame> frame,
                                             CefRefPtr<CefRequest> request,
                                             CefRefPtr<CefCallback> callback) {
  CEF_REQUIRE_IO_THREAD();
  const std::string url = request->GetURL().ToString();
  const std::string shown = TraceUrl(url);
  printf("\n resource[%x] load is : %s\n",
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(resource_manager.get())), shown.c_str());
  const bool download = url.find("download") != std::string::npos;
  if (download)
    printf("\n resource load is : %s\n", shown.c_str());
  // Standard output is block-buffered when it is not a terminal; the trace is only of
  // use while the program runs.
  fflush(stdout);
  const cef_return_value_t result =
      resource_manager->OnBeforeResourceLoad(browser, frame, request, callback);
  if (download) {
    printf("\n resource load is : %d\n", static_cast<int>(result));
    fflush(stdout);
  }
  return result;
}

CefRefPtr<CefResourceHandler> ForwardGetResourceHandler(
    CefRefPtr<CefResourceManager> resource_manager,
    CefRefPtr<CefBrowser> browser,
    CefRefPtr<CefFrame> frame,
    CefRefPtr<CefRequest> request) {
  CEF_REQUIRE_IO_THREAD();
  printf("GetResourceHandler [%s]\n", TraceUrl(request->GetURL().ToString()).c_str());
  fflush(stdout);
  return resource_manager->GetResourceHandler(browser, frame, request);
}
