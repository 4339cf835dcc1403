// Registration of custom URL schemes.
#pragma once

#include "include/cef_base.h"
#include "include/cef_string.h"
#include "include/internal/cef_types.h"

// Handed to CefApp::OnRegisterCustomSchemes; valid during that call only.
class CefSchemeRegistrar {
 public:
  virtual ~CefSchemeRegistrar() = default;
  // options: CEF_SCHEME_OPTION_* bits. False for a scheme the engine already handles or
  // one registered before.
  virtual bool AddCustomScheme(const CefString& scheme_name, int options) = 0;
};
