/*
 * Packs a run request into one packet of NUL-ended words and unpacks it again, which restores the
 * same request as long as no word contains a NUL.
 */
#include "assistant/privileged/helper_protocol.h"

namespace privileged {

std::string EncodeRun(const RunRequest& request) {
  std::string packet(kRun);
  packet += '\0';
  for (const std::string* word : {&request.tool, &request.digest}) {
    packet += *word;
    packet += '\0';
  }
  for (const std::string& arg : request.args) {
    packet += arg;
    packet += '\0';
  }
  return packet;
}

std::optional<RunRequest> DecodeRun(const std::string& packet) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < packet.size()) {
    const size_t end = packet.find('\0', start);
    if (end == std::string::npos)
      return std::nullopt;  // every word ends in NUL
    words.push_back(packet.substr(start, end - start));
    start = end + 1;
  }
  // The size test comes first, as it keeps the subtraction from wrapping; 19 arguments after the
  // three fixed words make 22 words the most accepted.
  if (words.size() < 3 || words[0] != kRun || words.size() - 3 > kMaxArguments)
    return std::nullopt;
  return RunRequest{words[1], words[2], {words.begin() + 3, words.end()}};
}

}  // namespace privileged
