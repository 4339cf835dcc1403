// Open descriptors handed over with a packet on a local socket (SCM_RIGHTS), as the client
// and the privileged helper pass packages, output pipes and status sockets.
#pragma once

#include <sys/socket.h>

#include <cstring>
#include <span>
#include <vector>

#include "assistant/privileged/unique_fd.h"

namespace privileged {

// The room a control message needs for `count` descriptors.
constexpr size_t DescriptorSpace(size_t count) {
  return CMSG_SPACE(count * sizeof(int));
}

// Puts `fds` on `message` as its one control message, in `control`, which must hold
// DescriptorSpace(fds.size()) bytes aligned for cmsghdr and live until the packet is sent.
// No descriptor: no control message.
inline void AttachDescriptors(msghdr& message, std::span<const int> fds, char* control) {
  if (fds.empty())
    return;
  message.msg_control = control;
  message.msg_controllen = DescriptorSpace(fds.size());
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
  std::memcpy(CMSG_DATA(header), fds.data(), fds.size() * sizeof(int));
}

// The descriptors a received message carries, in the order they were sent, each owned.
inline std::vector<UniqueFd> TakeDescriptors(msghdr& message) {
  std::vector<UniqueFd> fds;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
      continue;
    const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
      fds.emplace_back(fd);
    }
  }
  return fds;
}

}  // namespace privileged
