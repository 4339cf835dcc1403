/*
 * Holds at most one muted error until the engine's message replaces it or Settle sends it.
 */
#include "engine/muted_errors.h"

#include <utility>

namespace engine {

void MutedErrorRelay::Expect(ConsoleLine muted) {
  // Sends the earlier error first, which keeps the order.
  Settle();
  expected_ = std::move(muted);
}

void MutedErrorRelay::Settle() {
  if (std::optional<ConsoleLine> muted = std::exchange(expected_, std::nullopt))
    sink_(*muted);
}

bool MutedErrorRelay::EngineError(ConsoleLine whole) {
  if (!expected_)
    return false;
  expected_.reset();
  sink_(whole);
  return true;
}

}  // namespace engine
