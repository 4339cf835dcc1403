// Opening an address with the desktop's default handler for its scheme.
#pragma once

#include <string>

// An empty text does nothing; otherwise the address, when it parses, is handed to the
// desktop's default application for its scheme (as xdg-open does). Nothing is reported.
void MyOpenUrl(const std::string& address);
