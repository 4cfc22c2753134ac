// Loopback helpers for the socket tests: free ports, waiting for datagrams with
// poll, and counting the process's open descriptors.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/testing/own_loopback.h"

namespace ketrel_test {

// port on this process's own loopback address (platform::testing::OwnLoopback).
inline sockaddr_in Loopback(int port) {
  sockaddr_in address;
  memset(&address, 0, sizeof(address));
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, platform::testing::OwnLoopback().c_str(), &address.sin_addr);
  return address;
}

inline int LocalPort(int s) {
  sockaddr_in address;
  socklen_t length = sizeof(address);
  if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  return ntohs(address.sin_port);
}

// A port of the given type that was free on every address a moment ago, taken
// by the kernel from its range for port 0 (so never one that another test's
// own-address ports below that range hold): for sockets bound to every address.
inline int FreePort(int type) {
  int s = socket(AF_INET, type, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  int port = LocalPort(s);
  close(s);
  return port;
}

// A datagram socket bound to an ephemeral port of the own loopback address.
inline int LoopbackUdp() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address = Loopback(0);
  bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  return s;
}

// Receives one datagram within `timeout_ms` (poll, no sleeping); "" when none.
inline std::string ReceiveWithin(int s, int timeout_ms) {
  pollfd p = {s, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) != 1) return std::string();
  char buffer[2048];
  ssize_t n = recv(s, buffer, sizeof(buffer), 0);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

inline bool HasPending(int s) {
  char byte;
  return recv(s, &byte, 1, MSG_DONTWAIT | MSG_PEEK) >= 0;
}

inline int OpenDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

}  // namespace ketrel_test
