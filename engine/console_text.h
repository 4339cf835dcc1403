// Console lines as pages of the layer's original engine worded them.
#pragma once

#include <string>

namespace engine {

// The web engine words an undefined name "ReferenceError: Can't find variable: X";
// clients match the other engine's "Uncaught ReferenceError: X is not defined", so that
// form is produced; a rejected promise's "Uncaught (in promise) " stays in front of it.
// Every other text is returned unchanged.
std::string NormalizeConsoleText(const std::string& text);

}  // namespace engine
