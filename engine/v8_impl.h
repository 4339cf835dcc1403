// Script values and contexts of a web process over the JavaScriptCore GLib API.
#pragma once

#include <jsc/jsc.h>

#include <string>

#include "include/cef_v8.h"

namespace engine {

class RendererFrame;

// The script context of the frame's current document (default script world), or null.
CefRefPtr<CefV8Context> V8ContextForFrame(RendererFrame* frame);
// The context for a JSCContext of a frame; remembers the frame on the context.
CefRefPtr<CefV8Context> V8ContextFor(JSCContext* context, RendererFrame* frame);

// The whole text of a script value as UTF-8: U+0000 kept, unpaired surrogates as U+FFFD.
std::string ScriptValueText(JSCValue* value);

CefRefPtr<CefV8Context> CurrentV8Context();
CefRefPtr<CefV8Context> EnteredV8Context();
bool InV8Context();

CefRefPtr<CefV8Value> NewV8Undefined();
CefRefPtr<CefV8Value> NewV8Null();
CefRefPtr<CefV8Value> NewV8Bool(bool value);
CefRefPtr<CefV8Value> NewV8Int(int32_t value);
CefRefPtr<CefV8Value> NewV8UInt(uint32_t value);
CefRefPtr<CefV8Value> NewV8Double(double value);
CefRefPtr<CefV8Value> NewV8String(const CefString& value);
CefRefPtr<CefV8Value> NewV8Object();
CefRefPtr<CefV8Value> NewV8Array(int length);
CefRefPtr<CefV8Value> NewV8Function(const CefString& name, CefRefPtr<CefV8Handler> handler);

}  // namespace engine
