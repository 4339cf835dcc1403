// Errors that the web engine hides from a page's error event ("Script error.", because a
// script of another origin threw them) but still words whole in its own console message,
// which follows the event at once, within the same task, unless a listener cancelled the
// event.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace engine {

// A console line as the browser process gets it.
struct ConsoleLine {
  unsigned level = 0;  // WebKit's console levels: 0 info, 1 log, 2 warning, 3 error, 4 debug
  std::string text;
  std::string source;
  unsigned line = 0;

  bool operator==(const ConsoleLine&) const = default;
};

// Decides, for one page, which of the engine's console messages reports an error whole:
// the document's own hook reports every error that it sees whole, and only an error event
// that came muted leaves its report to the engine's message that follows it. Whatever it
// decides to report goes to the sink, in the order of the errors.
class MutedErrorRelay {
 public:
  using Sink = std::function<void(const ConsoleLine&)>;

  explicit MutedErrorRelay(Sink sink) : sink_(std::move(sink)) {}

  // A muted error event that no one reported: the engine's next error message is its
  // report. `muted` is what goes out in its place if that message never comes.
  void Expect(ConsoleLine muted);
  // An error the hook reports itself, or the end of the task: an earlier expectation that
  // no engine message met (its event was cancelled, or the engine reports nothing) is
  // reported as it came.
  void Settle();
  // An uncaught error in the engine's own console: reported, whole, only when it meets an
  // expectation; every other message is the hook's to report and is dropped. Answers
  // whether it was reported.
  bool EngineError(ConsoleLine whole);

  bool expecting() const { return expected_.has_value(); }

 private:
  Sink sink_;
  std::optional<ConsoleLine> expected_;
};

}  // namespace engine
