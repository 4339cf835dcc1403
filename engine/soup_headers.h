// HTTP headers as WebKit hands them over (libsoup), in the layer's form.
#pragma once

#include <libsoup/soup.h>

#include "include/cef_request.h"

// Every header of the list; a null list gives an empty map.
CefRequest::HeaderMap HeaderMapFromSoup(SoupMessageHeaders* headers);
