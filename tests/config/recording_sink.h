// A script sink that keeps every script it is given, for checking callbacks.
#pragma once

#include <string>
#include <vector>

#include "assistant/script_sink.h"

class RecordingSink : public ScriptSink {
 public:
  void Perform(const std::string& script) override { scripts.push_back(script); }
  std::vector<std::string> scripts;
};
