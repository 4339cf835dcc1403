// Where the assistant's JavaScript callbacks go.
//
// The assistant's services answer a page by handing a line of script (for example
// check_net("1")) to the sink of that page. The assistant's web view implements it: it
// evaluates the text in its page on the main thread, waiting when called from another
// thread, and ignores the script's result. Values inside a script are escaped by the
// caller for the string literal they stand in.
#pragma once

#include <string>

class ScriptSink {
 public:
  virtual ~ScriptSink() = default;
  virtual void Perform(const std::string& script) = 0;
};
