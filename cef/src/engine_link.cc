/*
 * Holds the shared engine pointer, null until set; the release store and acquire load pair up
 * across threads.
 */
#include <atomic>

#include "include/internal/cef_engine_api.h"

namespace cef_internal {
namespace {
std::atomic<EngineApi*> g_engine{nullptr};
}  // namespace

EngineApi* GetEngine() {
  return g_engine.load(std::memory_order_acquire);
}

void SetEngine(EngineApi* engine) {
  g_engine.store(engine, std::memory_order_release);
}

}  // namespace cef_internal
