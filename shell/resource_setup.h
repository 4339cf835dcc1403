// Installs the local resource server's providers into the client's resource manager.
#pragma once

#include "include/wrapper/cef_resource_manager.h"

// Adds, on the IO thread (moving itself there when called elsewhere), in this order and
// both with order value 1 and an empty identifier: the archive provider for
// "browser://local/" over <Resources>/res.pak with the deployment's archive password, and
// the directory provider for "http://cache/" over <Resources>/cache.
void SetupResourceManager(CefRefPtr<CefResourceManager> resource_manager);
