// The helper's descriptors are owned the way the rest of the project owns them.
#pragma once

#include "base/unique_fd.h"

namespace privileged {
using ::UniqueFd;
}  // namespace privileged
