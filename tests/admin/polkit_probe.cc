// Runs in a bundle of the polkit test, as an unprivileged user: obtains the right through
// pkexec and the bundle's privileged helper, runs the configured installer on a package of
// the Resources folder and on a path it must refuse, and prints what happened.
//
// usage: <bundle>/bin/polkit_probe TOOL PACKAGE FORBIDDEN
#include <cstdio>
#include <memory>

#include "assistant/auther.h"

namespace {

class CountingSink : public ScriptSink {
 public:
  void Perform(const std::string&) override { ++count; }
  int count = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4)
    return 2;
  auto sink = std::make_shared<CountingSink>();
  auther->Set_jsStr(sink);
  const bool right = auther->fetchRight();
  const std::vector<std::string> good = {"-pkg", argv[2], "-target", "LocalSystem"};
  const bool started = auther->executeCommandSynced(argv[1], &good, "Software_Page()");
  const int callbacks = sink->count;
  const std::vector<std::string> bad = {"-pkg", argv[3]};
  const bool refused = !auther->executeCommandSynced(argv[1], &bad, "Software_Page()");
  std::printf("right=%d started=%d callbacks=%d refused=%d\n", right, started, callbacks, refused);
  return right && started && refused ? 0 : 1;
}
