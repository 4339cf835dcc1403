// How a page download's response appears in the assistant's log: its header fields and
// its data, each on one line.
#pragma once

#include <map>
#include <string>
#include <string_view>

// The header fields as a dictionary: {"Name" = "value"; ...} in the map's order, names
// and values in double quotes with quotes, backslashes and control characters escaped, so
// a line stays one line. The values of Set-Cookie and Set-Cookie2 are session secrets and
// show as "(hidden)".
std::string HeaderFieldsText(const std::map<std::string, std::string>& headers);

// The data as the length and its bytes in hexadecimal: all of them up to 32 bytes, else the
// first 24 and the last 8 around " ... ", so a large file never floods the log:
// "{length = 3, bytes = 0x616263}".
std::string DataText(std::string_view data);
