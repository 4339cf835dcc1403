// Conversion between process-message values (lists, dictionaries) and script values
// (arrays, objects), both ways. Each function fills its target in place; its script-side
// argument must be of the named kind, or the process stops with an assertion report.
#pragma once

#include "include/cef_v8.h"
#include "include/cef_values.h"

// Message list → script array (made by the caller, as long as the list). Call with the
// array's context entered. An empty list leaves the array as it is.
void CefListValue2V8Array(CefRefPtr<CefListValue> source, CefRefPtr<CefV8Value> target);
// Message list → the arguments of a script call, one script value per element, as
// CefListValue2V8Array would store them. Call with the context entered.
CefV8ValueList CefListValue2V8Arguments(CefRefPtr<CefListValue> source);
// Message dictionary → properties of a script object, in the dictionary's key order.
void CefDictionaryValue2V8JsonObject(CefRefPtr<CefDictionaryValue> source,
                                     CefRefPtr<CefV8Value> target);
// Script array → message list. Integers come before doubles here: a whole number becomes
// an int. Elements of no known kind (undefined) stay null.
void CefV8Array2ListValue(CefRefPtr<CefV8Value> source, CefRefPtr<CefListValue> target);
// Script object → message dictionary. Doubles come before integers here: every number
// becomes a double. Properties of no known kind are left out.
void CefV8JsonObject2DictionaryValue(CefRefPtr<CefV8Value> source,
                                     CefRefPtr<CefDictionaryValue> target);

// Script structures deeper than this (a structure that contains itself, above all) are
// cut off there when turned into message values: what lies deeper is left out.
constexpr int kMaxScriptNesting = 64;
