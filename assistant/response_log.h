// How a page download's response appears in the assistant's log: its header fields and
// its data, each on one line.
#pragma once

#include <cstdint>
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

// The same text for data of `length` bytes of which only the first bytes (`head`, at least
// 32 of them when there are that many) and the last 8 (`tail`) are at hand.
std::string DataText(uint64_t length, std::string_view head, std::string_view tail);

// Keeps what DataText needs of data that passes by in pieces (a body streamed to a file).
class DataTextCapture {
 public:
  void Add(std::string_view bytes);
  std::string Text() const;

 private:
  uint64_t length_ = 0;
  std::string head_;
  std::string tail_;
};
