#include "include/cef_request_routing.h"

#include "include/internal/cef_engine_api.h"

bool CefRegisterRoutedUrlPrefix(const CefString& url_prefix) {
  cef_internal::EngineApi* engine = cef_internal::GetEngine();
  return engine && engine->AddRoutedUrlPrefix(url_prefix);
}
