// Script values; they exist only in a web process, where the engine module makes them.
#include "include/cef_v8.h"

#include "include/internal/cef_engine_api.h"

namespace {
// Reads the pointer afresh on each call instead of caching it, so the functions below follow a
// later SetEngine.
cef_internal::EngineApi* Engine() {
  return cef_internal::GetEngine();
}
}  // namespace

// Null when no engine is registered; otherwise the engine's answer is passed on unchanged.
CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  return Engine() ? Engine()->GetCurrentV8Context() : nullptr;
}
CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext() {
  return Engine() ? Engine()->GetEnteredV8Context() : nullptr;
}
// Without an engine no context can be entered, so the answer is false.
bool CefV8Context::InContext() {
  return Engine() && Engine()->InV8Context();
}

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() {
  return Engine() ? Engine()->CreateV8Undefined() : nullptr;
}
// The script value null is an object made by the engine; a null pointer from here means that no
// such object exists.
CefRefPtr<CefV8Value> CefV8Value::CreateNull() {
  return Engine() ? Engine()->CreateV8Null() : nullptr;
}
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
  return Engine() ? Engine()->CreateV8Bool(value) : nullptr;
}
CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32_t value) {
  return Engine() ? Engine()->CreateV8Int(value) : nullptr;
}
// Needed beside CreateInt for numbers above 2147483647: 4294967295 fits here, while the same bits
// in an int32_t would read as -1.
CefRefPtr<CefV8Value> CefV8Value::CreateUInt(uint32_t value) {
  return Engine() ? Engine()->CreateV8UInt(value) : nullptr;
}
CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) {
  return Engine() ? Engine()->CreateV8Double(value) : nullptr;
}
CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  return Engine() ? Engine()->CreateV8String(value) : nullptr;
}
CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor> /*accessor*/,
                                               CefRefPtr<CefV8Interceptor> /*interceptor*/) {
  return Engine() ? Engine()->CreateV8Object() : nullptr;
}
// The length is not checked here, so the engine decides what a negative one means.
CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  return Engine() ? Engine()->CreateV8Array(length) : nullptr;
}
// A null handler is not refused here; it reaches the engine as it is.
CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name,
                                                 CefRefPtr<CefV8Handler> handler) {
  return Engine() ? Engine()->CreateV8Function(name, handler) : nullptr;
}
