// Script callbacks waiting for the browser's answer: at most one per (command, browser).
#pragma once

#include <map>
#include <string>
#include <utility>

#include "include/cef_v8.h"

namespace client {

// The command's UTF-8 text (compared byte by byte), then the browser identifier.
using PendingCallbackKey = std::pair<std::string, int>;

struct PendingCallback {
  CefRefPtr<CefV8Context> context;
  CefRefPtr<CefV8Value> function;  // null for an entry made by callc
};

using PendingCallbackMap = std::map<PendingCallbackKey, PendingCallback>;

}  // namespace client
