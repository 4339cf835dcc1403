// The platform serial number: the firmware's DMI product serial.
#include <fstream>
#include <sstream>
#include <string>

#include "assistant/system_serial.h"
#include "gtest/gtest.h"

namespace {

// Reads the kernel's product_serial file directly, trims blanks and line ends from both sides, and
// expects the same from GetSystemSN, or an empty string where the file cannot be opened.
TEST(SystemSerialTest, IsTheDmiProductSerial) {
  std::string expected;
  if (std::ifstream in{"/sys/class/dmi/id/product_serial"}) {
    std::ostringstream text;
    text << in.rdbuf();
    expected = text.str();
    const size_t begin = expected.find_first_not_of(" \t\r\n");
    expected = begin == std::string::npos
                   ? ""
                   : expected.substr(begin, expected.find_last_not_of(" \t\r\n") - begin + 1);
  }
  EXPECT_EQ(GetSystemSN(), expected);
}

}  // namespace
