// The engine's one UDP socket: receives on the local RTP port and sends from it.
// Nothing here waits: the engine's frame clock takes what has arrived each frame.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::voice {

// Datagrams taken from the socket in one call, each in a buffer of its own.
struct RtpBatch {
  static constexpr size_t kCapacity = 16;
  static constexpr size_t kMaxDatagram = 2048;  // longer datagrams are cut

  size_t count = 0;
  size_t size[kCapacity] = {};
  sockaddr_in from[kCapacity] = {};
  int64_t arrival_us[kCapacity] = {};  // the kernel's receive time, microseconds of the real clock
  uint8_t data[kCapacity][kMaxDatagram];
};

class RtpSocket {
 public:
  // Binds UDP to `address` (network order; INADDR_ANY for all) and `port` (0: any
  // free port), with the kernel's receive time on every datagram. Null on failure.
  static std::unique_ptr<RtpSocket> Open(uint32_t address, uint16_t port);
  ~RtpSocket();
  RtpSocket(const RtpSocket&) = delete;
  RtpSocket& operator=(const RtpSocket&) = delete;

  uint16_t local_port() const { return local_port_; }

  // Takes up to RtpBatch::kCapacity datagrams that have arrived, without waiting,
  // into *batch (count 0 when none has). One receiving thread.
  void ReceiveReady(RtpBatch* batch);
  // Sends one datagram; false on failure. Any thread.
  bool Send(const uint8_t* data, size_t size, const sockaddr_in& to);
  // Sets the type-of-service byte of outgoing packets. False on failure.
  bool SetTos(int tos);

 private:
  RtpSocket(int fd, uint16_t port) : fd_(fd), local_port_(port) {}

  const int fd_;
  const uint16_t local_port_;
};

}  // namespace platform::voice
