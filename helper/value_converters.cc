/*
 * Copies CEF message values into V8 values and back by walking them recursively. Towards script,
 * ScriptValueOf makes one value and hands nested containers to the two public fill functions,
 * which call it again for their elements. Towards messages, ArrayToList and ObjectToDictionary
 * call each other, passing along a depth that the public functions start at 0. No state is kept
 * between calls; results go into targets the caller made, except the argument list, which is
 * returned.
 */
#include "helper/value_converters.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Contract checks that stay on in every build, reported the way assert() reports.
[[noreturn]] void AssertionFailed(const char* condition,
                                  const char* file,
                                  int line,
                                  const char* function) {
  std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, function, condition);
  // abort() need not flush stdio buffers, so the report is pushed out first.
  std::fflush(stderr);
  std::abort();
}

#define BRIDGE_ASSERT(condition) \
  ((condition) ? (void)0 : AssertionFailed(#condition, __FILE__, __LINE__, __PRETTY_FUNCTION__))

// An empty input reference counts as VTYPE_INVALID. That case, binary data and a failed creation
// all fall back to script null, so callers store the result without checking it.
CefRefPtr<CefV8Value> ScriptValueOf(CefRefPtr<CefValue> value) {
  CefRefPtr<CefV8Value> result;
  switch (value ? value->GetType() : VTYPE_INVALID) {
    case VTYPE_NULL:
      result = CefV8Value::CreateNull();
      break;
    case VTYPE_BOOL:
      result = CefV8Value::CreateBool(value->GetBool());
      break;
    case VTYPE_INT:
      result = CefV8Value::CreateInt(value->GetInt());
      break;
    case VTYPE_DOUBLE:
      result = CefV8Value::CreateDouble(value->GetDouble());
      break;
    case VTYPE_STRING:
      result = CefV8Value::CreateString(value->GetString());
      break;
    case VTYPE_DICTIONARY:
      result = CefV8Value::CreateObject(nullptr, nullptr);
      if (result)
        CefDictionaryValue2V8JsonObject(value->GetDictionary(), result);
      break;
    case VTYPE_LIST: {
      CefRefPtr<CefListValue> list = value->GetList();
      result = CefV8Value::CreateArray(static_cast<int>(list->GetSize()));
      if (result)
        CefListValue2V8Array(list, result);
      break;
    }
    default:  // binary, invalid
      break;
  }
  return result ? result : CefV8Value::CreateNull();
}

void ArrayToList(CefRefPtr<CefV8Value> source, CefRefPtr<CefListValue> target, int depth);
void ObjectToDictionary(CefRefPtr<CefV8Value> source,
                        CefRefPtr<CefDictionaryValue> target,
                        int depth);

void ArrayToList(CefRefPtr<CefV8Value> source, CefRefPtr<CefListValue> target, int depth) {
  const int length = source->GetArrayLength();
  if (length <= 0)
    return;
  // Sizing first gives each slot a null, so a skipped element keeps its position: [1, undefined,
  // "a"] becomes int 1, null, "a".
  target->SetSize(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) {
    CefRefPtr<CefV8Value> value = source->GetValue(i);
    const size_t index = static_cast<size_t>(i);
    if (!value)
      continue;
    // The order of the tests decides the type. IsDouble is also true of whole numbers, so testing
    // IsInt first keeps 3 an int, while 2.5 falls through to the double branch. IsObject is also
    // true of arrays, so IsArray has to come before it.
    if (value->IsBool()) {
      target->SetBool(index, value->GetBoolValue());
    } else if (value->IsInt() || value->IsUInt()) {
      target->SetInt(index, value->GetIntValue());
    } else if (value->IsDouble()) {
      target->SetDouble(index, value->GetDoubleValue());
    } else if (value->IsNull()) {
      target->SetNull(index);
    } else if (value->IsString() || value->IsDate()) {
      target->SetString(index, value->GetStringValue());
    } else if (value->IsArray()) {
      // The outermost array or object runs at depth 0; a container met while at depth 64 is not
      // entered and its slot stays null. This ends the recursion for an array that holds itself.
      if (depth >= kMaxScriptNesting)
        continue;
      // Filled before SetList, because CEF passes ownership of the nested list to the target there
      // and this reference is no longer valid afterwards.
      CefRefPtr<CefListValue> nested = CefListValue::Create();
      ArrayToList(value, nested, depth + 1);
      target->SetList(index, nested);
    } else if (value->IsObject()) {
      if (depth >= kMaxScriptNesting)
        continue;
      CefRefPtr<CefDictionaryValue> nested = CefDictionaryValue::Create();
      ObjectToDictionary(value, nested, depth + 1);
      target->SetDictionary(index, nested);
    }
  }
}

void ObjectToDictionary(CefRefPtr<CefV8Value> source,
                        CefRefPtr<CefDictionaryValue> target,
                        int depth) {
  std::vector<CefString> keys;
  source->GetKeys(keys);
  for (const CefString& key : keys) {
    CefRefPtr<CefV8Value> value = source->GetValue(key);
    // GetValue gives an empty reference when reading fails, for instance when a getter throws;
    // that key is left out and the rest still convert.
    if (!value)
      continue;
    if (value->IsBool()) {
      target->SetBool(key, value->GetBoolValue());
    } else if (value->IsDouble()) {
      // Unlike in the array walk, a 3 stored under a key becomes 3.0.
      target->SetDouble(key, value->GetDoubleValue());
    } else if (value->IsInt() || value->IsUInt()) {
      target->SetInt(key, value->GetIntValue());
    } else if (value->IsNull()) {
      target->SetNull(key);
    } else if (value->IsString() || value->IsDate()) {
      target->SetString(key, value->GetStringValue());
    } else if (value->IsArray()) {
      if (depth >= kMaxScriptNesting)
        continue;
      CefRefPtr<CefListValue> nested = CefListValue::Create();
      ArrayToList(value, nested, depth + 1);
      target->SetList(key, nested);
    } else if (value->IsObject()) {
      if (depth >= kMaxScriptNesting)
        continue;
      CefRefPtr<CefDictionaryValue> nested = CefDictionaryValue::Create();
      ObjectToDictionary(value, nested, depth + 1);
      target->SetDictionary(key, nested);
    }
  }
}

}  // namespace

void CefListValue2V8Array(CefRefPtr<CefListValue> source, CefRefPtr<CefV8Value> target) {
  BRIDGE_ASSERT(target->IsArray());
  const size_t size = source->GetSize();
  if (size == 0)
    return;
  for (size_t i = 0; i < size; ++i)
    target->SetValue(static_cast<int>(i), ScriptValueOf(source->GetValue(i)));
}

// An empty source reference gives no arguments. Each element adds exactly one entry, so argument
// positions match list positions.
CefV8ValueList CefListValue2V8Arguments(CefRefPtr<CefListValue> source) {
  CefV8ValueList arguments;
  const size_t size = source ? source->GetSize() : 0;
  arguments.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    // A text goes straight to a script string, without a copy of the value first.
    if (source->GetType(i) == VTYPE_STRING) {
      CefRefPtr<CefV8Value> text = CefV8Value::CreateString(source->GetString(i));
      arguments.push_back(text ? text : CefV8Value::CreateNull());
    } else {
      arguments.push_back(ScriptValueOf(source->GetValue(i)));
    }
  }
  return arguments;
}

void CefDictionaryValue2V8JsonObject(CefRefPtr<CefDictionaryValue> source,
                                     CefRefPtr<CefV8Value> target) {
  BRIDGE_ASSERT(target->IsObject());
  CefDictionaryValue::KeyList keys;
  source->GetKeys(keys);
  for (const CefString& key : keys)
    target->SetValue(key, ScriptValueOf(source->GetValue(key)), V8_PROPERTY_ATTRIBUTE_NONE);
}

// A non-empty source resizes target to its own length; an empty one leaves target untouched.
void CefV8Array2ListValue(CefRefPtr<CefV8Value> source, CefRefPtr<CefListValue> target) {
  BRIDGE_ASSERT(source->IsArray());
  ArrayToList(source, target, 0);
}

void CefV8JsonObject2DictionaryValue(CefRefPtr<CefV8Value> source,
                                     CefRefPtr<CefDictionaryValue> target) {
  BRIDGE_ASSERT(source->IsObject());
  ObjectToDictionary(source, target, 0);
}
