// The administrator right that later package installs run with.
#pragma once

// Obtains the right once through the program's privileged runner (`auther`), asking the
// user when the system needs to (as root, at once and without asking). Answers whether the
// right is held.
bool fetchRight();
