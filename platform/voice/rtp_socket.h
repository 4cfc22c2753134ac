// The engine's one UDP socket: receives on the local RTP port and sends from it.
// A blocked Receive is woken by Wake (an eventfd), never by closing the socket.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::voice {

class RtpSocket {
 public:
  // Binds UDP to `address` (network order; INADDR_ANY for all) and `port` (0: any
  // free port). Null on failure.
  static std::unique_ptr<RtpSocket> Open(uint32_t address, uint16_t port);
  ~RtpSocket();
  RtpSocket(const RtpSocket&) = delete;
  RtpSocket& operator=(const RtpSocket&) = delete;

  uint16_t local_port() const { return local_port_; }

  // Waits for one datagram; returns its size (cut to `capacity`) and its sender,
  // or -1 once Wake has been called. One receiving thread.
  long Receive(uint8_t* buffer, size_t capacity, sockaddr_in* from);
  // Makes the current and every later Receive return -1, until ClearWake. Any thread.
  void Wake();
  // Lets Receive wait again after a Wake (before a new receiving thread starts).
  void ClearWake();
  // Sends one datagram; false on failure. Any thread.
  bool Send(const uint8_t* data, size_t size, const sockaddr_in& to);
  // Sets the type-of-service byte of outgoing packets. False on failure.
  bool SetTos(int tos);

 private:
  RtpSocket(int fd, int wake_fd, uint16_t port) : fd_(fd), wake_fd_(wake_fd), local_port_(port) {}

  const int fd_;
  const int wake_fd_;
  const uint16_t local_port_;
};

}  // namespace platform::voice
