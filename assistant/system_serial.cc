/*
 * Passes the request straight to getmbsn and returns its answer.
 */
#include "assistant/system_serial.h"

#include "assistant/device_info.h"

std::string GetSystemSN() {
  return getmbsn();
}
