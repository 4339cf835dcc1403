/*
 * Copies libsoup headers pair by pair into a multimap, so a repeated name such as Set-Cookie keeps
 * each value.
 */
#include "engine/soup_headers.h"

CefRequest::HeaderMap HeaderMapFromSoup(SoupMessageHeaders* headers) {
  CefRequest::HeaderMap map;
  if (!headers)
    return map;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value))
    map.emplace(name, value);
  return map;
}
