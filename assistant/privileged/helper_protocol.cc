#include "assistant/privileged/helper_protocol.h"

namespace privileged {

std::string EncodeRun(const std::string& tool, const std::vector<std::string>& args) {
  std::string packet(kRun);
  packet += '\0';
  packet += tool;
  packet += '\0';
  for (const std::string& arg : args) {
    packet += arg;
    packet += '\0';
  }
  return packet;
}

bool DecodeRun(const std::string& packet, std::string& tool, std::vector<std::string>& args) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < packet.size()) {
    const size_t end = packet.find('\0', start);
    if (end == std::string::npos)
      return false;  // every word ends in NUL
    words.push_back(packet.substr(start, end - start));
    start = end + 1;
  }
  if (words.size() < 2 || words[0] != kRun || words.size() - 2 > kMaxArguments)
    return false;
  tool = words[1];
  args.assign(words.begin() + 2, words.end());
  return true;
}

}  // namespace privileged
