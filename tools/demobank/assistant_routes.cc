// The assistant server under kAssistantPath: configuration, packages and reports.
#include "tools/demobank/demo_bank.h"

namespace demobank {

void RegisterAssistantRoutes(DemoBank&) {}

}  // namespace demobank
