// Values inserted into the script callbacks that native code evaluates in a page.
//
// A value stands inside a quoted string literal of the callback ("..." or '...'); the
// escaped form makes the literal's value exactly the inserted text, whatever it holds, so
// no value can end the literal or the script.
#pragma once

#include <string>
#include <string_view>

// `text` escaped for a string literal quoted with `quote` (either '"' or '\''): backslash,
// both quote characters, LF, CR, U+2028, U+2029 and every other control character become
// escape sequences. Text that is not valid UTF-8 has each invalid byte replaced by U+FFFD,
// since a script text must be valid UTF-8.
std::string EscapeForScriptLiteral(std::string_view text, char quote = '"');

// `quote` + EscapeForScriptLiteral(text, quote) + `quote`.
std::string ScriptLiteral(std::string_view text, char quote = '"');
