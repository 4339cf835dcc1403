/*
 * Rewrites a console line by matching its leading prefixes and keeping the variable name that
 * follows them.
 */
#include "engine/console_text.h"

namespace engine {

std::string NormalizeConsoleText(const std::string& text) {
  static constexpr char kPromise[] = "Uncaught (in promise) ";
  static constexpr char kPrefix[] = "ReferenceError: Can't find variable: ";
  constexpr size_t kPromiseLength = sizeof(kPromise) - 1;
  constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;
  const bool in_promise = text.compare(0, kPromiseLength, kPromise) == 0;
  const size_t start = in_promise ? kPromiseLength : 0;
  // start is nonzero only after the promise prefix matched, so it never passes the text's end,
  // where compare would throw.
  if (text.compare(start, kPrefixLength, kPrefix) != 0)
    return text;
  std::string name = text.substr(start + kPrefixLength);
  if (name.empty())
    return text;
  return (in_promise ? kPromise : "Uncaught ") + std::string("ReferenceError: ") + name +
         " is not defined";
}

}  // namespace engine
