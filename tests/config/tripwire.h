// A loopback port that listens but never accepts. A client's connection completes in the
// kernel's queue and then hears nothing; any fetch shows up as a queued connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

class Tripwire {
 public:
  Tripwire() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), len);
    listen(fd_, 8);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Tripwire() { close(fd_); }
  std::string Url(const char* path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  bool Touched() const {
    const int c = accept(fd_, nullptr, nullptr);
    if (c >= 0)
      close(c);
    return c >= 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};
