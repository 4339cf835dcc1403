// The administrator right that later package installs run with.
#pragma once

// Obtains the right once, asking the user when the system needs to. Answers whether the
// right is held.
bool fetchRight();
