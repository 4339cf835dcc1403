// Localised strings and resources supplied by the application. Not consulted on this
// platform.
#pragma once

#include "include/cef_base.h"

class CefResourceBundleHandler : public virtual CefBaseRefCounted {};
