// Which report an error gets when the page's error event came muted: the engine's own
// console message, the muted text when none follows, and never two for one error.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/muted_errors.h"

namespace engine {

void PrintTo(const ConsoleLine& line, std::ostream* out) {
  *out << "[" << line.level << "] " << line.text << " (" << line.source << ":" << line.line << ")";
}

}  // namespace engine

namespace {

using engine::ConsoleLine;

const ConsoleLine kMuted{3, "Script error.", "", 0};
const ConsoleLine kWhole{3, "ReferenceError: Can't find variable: showassitant",
                         "http://localhost:8000/p/other-top.js", 2};
const ConsoleLine kOwnError{3, "TypeError: x is not a function", "http://127.0.0.1:8000/", 7};

// What the page's side does, in order.
enum class Step {
  kMutedEvent,   // a muted error event that no one reported: Expect(kMuted)
  kHookReport,   // the hook reports an error itself: Settle()
  kEngineWhole,  // the engine's console message of the muted error: EngineError(kWhole)
  kEngineOwn,    // the engine's message of an error the hook reported: EngineError(kOwnError)
  kTaskEnd,      // Settle()
};

TEST(MutedErrorRelayTest, EachErrorIsReportedOnceInTheOrderOfTheErrors) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<ConsoleLine> reported;
  };
  using enum Step;
  const Case cases[] = {
      {"the engine's message reports a muted error whole",
       {kMutedEvent, kEngineWhole, kTaskEnd},
       {kWhole}},
      {"a cancelled muted event keeps its muted text", {kMutedEvent, kTaskEnd, kTaskEnd}, {kMuted}},
      {"errors the hook reports are not reported again", {kHookReport, kEngineOwn}, {}},
      {"a cancelled muted event is not taken for the next error",
       {kMutedEvent, kHookReport, kEngineOwn, kTaskEnd},
       {kMuted}},
      {"two muted events in one task, the first cancelled",
       {kMutedEvent, kMutedEvent, kEngineWhole, kTaskEnd},
       {kMuted, kWhole}},
      {"one engine message per muted event",
       {kMutedEvent, kEngineWhole, kEngineWhole, kEngineOwn},
       {kWhole}},
  };
  for (const Case& c : cases) {
    std::vector<ConsoleLine> reported;
    engine::MutedErrorRelay relay([&](const ConsoleLine& line) { reported.push_back(line); });
    for (Step step : c.steps) {
      switch (step) {
        case kMutedEvent:
          relay.Expect(kMuted);
          break;
        case kHookReport:
        case kTaskEnd:
          relay.Settle();
          break;
        case kEngineWhole:
          relay.EngineError(kWhole);
          break;
        case kEngineOwn:
          relay.EngineError(kOwnError);
          break;
      }
    }
    EXPECT_EQ(reported, c.reported) << c.name;
    EXPECT_FALSE(relay.expecting()) << c.name;
  }
}

}  // namespace
