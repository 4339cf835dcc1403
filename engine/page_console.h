// A page's console lines on their way from the web process to the browser process, and the
// web engine's own console messages of the page, which report the errors that a page's
// error event gets only as "Script error." (see MutedErrorRelay).
#pragma once

#include <webkit2/webkit-web-extension.h>

#include "engine/muted_errors.h"

namespace engine {

class PageConsole {
 public:
  // The page's console: made on first use, it listens to the engine's console messages of
  // the page from then on and goes with the page.
  static PageConsole& For(WebKitWebPage* page);

  PageConsole(const PageConsole&) = delete;
  PageConsole& operator=(const PageConsole&) = delete;
  ~PageConsole();

  // A line the document's hook words itself.
  void Send(const ConsoleLine& line);
  // A muted error event that the hook could not report whole: the engine's console message
  // that follows it reports it, or, when none comes by the end of the task, `muted` does.
  void ExpectEngineReport(ConsoleLine muted);
  // An error the hook reports itself: what an earlier muted event still waits for will not
  // come.
  void SettleEngineReport();

 private:
  explicit PageConsole(WebKitWebPage* page);

  static void OnConsoleMessageSent(WebKitWebPage* page,
                                   WebKitConsoleMessage* message,
                                   gpointer self);
  static gboolean OnTaskEnded(gpointer self);

  WebKitWebPage* page_;  // owns this object
  MutedErrorRelay relay_;
  guint task_end_source_ = 0;
};

}  // namespace engine
