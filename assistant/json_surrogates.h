// Unpaired UTF-16 surrogates in JSON text.
//
// A web view hands a script message's body over as JSON text, and JSON.stringify writes a
// string's unpaired surrogates as escapes ("\ud800"). jsoncpp refuses an unpaired high
// surrogate escape and turns an unpaired low one into bytes that are not UTF-8. Each such
// escape is written as "\ufffd" (U+FFFD) before the text is parsed, as the bridge of the
// bank browser reads script strings; escaped pairs and every other byte stay as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// `json` with every escape of an unpaired surrogate replaced by "\ufffd" (the same length);
// nullopt when it has none, so that the caller can keep its own text.
std::optional<std::string> ReplaceUnpairedSurrogateEscapes(std::string_view json);
