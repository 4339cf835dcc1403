/*
 * Passes the request to the shared auther object and returns its answer.
 */
#include "shell/install_right.h"

#include "assistant/auther.h"

bool fetchRight() {
  return auther->fetchRight();
}
