// Process-message values as GVariants, for WebKit user messages between the browser
// process and the web processes.
//
//   null → "()"   bool → "b"   int → "i"   double → "d"   string → "s"
//   binary → "ay" dictionary → "a{sv}"   list → "av"
//
// Texts keep every character: a string, dictionary key or message name that holds U+0000
// travels as its UTF-8 bytes with their length, "(ay)" in place of "s" (so a dictionary
// with such a key is "a(ayv)" and such a message "((ay)av)").
//
// Decoding accepts any GVariant: a type outside this table becomes null, and nesting
// deeper than kMaxValueDepth is cut off as null, so a hostile message cannot exhaust the
// stack.
#pragma once

#include <glib.h>

#include "include/cef_values.h"

namespace engine {

constexpr int kMaxValueDepth = 64;

// A new floating GVariant of type "av".
GVariant* EncodeList(CefRefPtr<CefListValue> list);
// Fills list (cleared first) from an "av" GVariant; false when the variant is not "av".
bool DecodeList(GVariant* variant, CefRefPtr<CefListValue> list);

// A process message: "(sav)" (or "((ay)av)"), its name and arguments.
GVariant* EncodeMessage(const CefString& name, CefRefPtr<CefListValue> arguments);
// Reads a "(sav)" or "((ay)av)" message; false for any other type.
bool DecodeMessage(GVariant* variant, CefString& name, CefRefPtr<CefListValue> arguments);

}  // namespace engine
