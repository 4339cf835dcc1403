// The body of an assistant page's script message, from the JSON text the web view hands
// over.
//
// JSON.stringify writes a string's unpaired UTF-16 surrogates as escapes ("\ud800"), which
// jsoncpp refuses (a high one) or turns into bytes that are not UTF-8 (a low one). Each
// such escape is written as "\ufffd" (U+FFFD) before the text is parsed, as the bridge of
// the bank browser reads script strings; escaped pairs and every other byte stay as they
// are.
#pragma once

#include <json/value.h>

#include <optional>
#include <string>
#include <string_view>

// `json` with every escape of an unpaired surrogate replaced by "\ufffd" (the same length);
// nullopt when it has none, so that the caller can keep its own text.
std::optional<std::string> ReplaceUnpairedSurrogateEscapes(std::string_view json);

// The value of `json` when it is plain JSON that jsoncpp reads to the same value (no
// fractions or exponents, integers of at most 64 bits, no comments, raw control characters
// or unpaired surrogate escapes, shallow nesting, nothing after the value); nullopt
// otherwise, which says nothing about whether jsoncpp can read it.
std::optional<Json::Value> ParsePlainJson(std::string_view json);

// The body that `json` holds, unpaired surrogates as U+FFFD; nullopt when it is not JSON
// (nested deeper than the reader allows included).
std::optional<Json::Value> ParseMessageBody(std::string_view json);
