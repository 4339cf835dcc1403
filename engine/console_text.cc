#include "engine/console_text.h"

namespace engine {

std::string NormalizeConsoleText(const std::string& text) {
  static constexpr char kPrefix[] = "ReferenceError: Can't find variable: ";
  constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;
  if (text.compare(0, kPrefixLength, kPrefix) != 0)
    return text;
  std::string name = text.substr(kPrefixLength);
  if (name.empty())
    return text;
  return "Uncaught ReferenceError: " + name + " is not defined";
}

}  // namespace engine
