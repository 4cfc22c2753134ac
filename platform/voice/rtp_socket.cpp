// POSIX UDP socket read in batches (recvmmsg) with the kernel's receive times.
#include "platform/voice/rtp_socket.h"

#include <netinet/ip.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform::voice {

// Opens a non-blocking UDP socket, reads it in batches and sends through the same descriptor,
// which the RtpSocket owns and closes. ReceiveReady points the kernel's structures at the batch's
// own arrays, so bytes and sender land at each datagram's index, and then takes arrival times from
// the control messages.
std::unique_ptr<RtpSocket> RtpSocket::Open(uint32_t address, uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = address;
  local.sin_port = htons(port);
  socklen_t length = sizeof(local);
  const int on = 1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof(on)) != 0) {
    ::close(fd);
    return nullptr;
  }
  // getsockname has refilled local, so a request for port 0 reports the port the kernel chose.
  return std::unique_ptr<RtpSocket>(new RtpSocket(fd, ntohs(local.sin_port)));
}

RtpSocket::~RtpSocket() { ::close(fd_); }

void RtpSocket::ReceiveReady(RtpBatch* batch) {
  batch->count = 0;
  mmsghdr messages[RtpBatch::kCapacity];
  iovec vectors[RtpBatch::kCapacity];
  // The CMSG macros read cmsghdr structures in place, hence the alignment.
  alignas(cmsghdr) uint8_t controls[RtpBatch::kCapacity][CMSG_SPACE(sizeof(timeval))];
  for (size_t i = 0; i < RtpBatch::kCapacity; ++i) {
    vectors[i] = iovec{batch->data[i], RtpBatch::kMaxDatagram};
    messages[i] = mmsghdr{};
    messages[i].msg_hdr.msg_name = &batch->from[i];
    // The kernel overwrites the name and control lengths with what it wrote, so they are set
    // afresh on each call.
    messages[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
    messages[i].msg_hdr.msg_iov = &vectors[i];
    messages[i].msg_hdr.msg_iovlen = 1;
    messages[i].msg_hdr.msg_control = controls[i];
    messages[i].msg_hdr.msg_controllen = sizeof(controls[i]);
  }
  int got;
  do {
    got = ::recvmmsg(fd_, messages, RtpBatch::kCapacity, MSG_DONTWAIT, nullptr);
  } while (got < 0 && errno == EINTR);
  // An error and an empty socket look alike to the caller: count stays 0.
  if (got <= 0) return;
  const auto now_us = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  for (int i = 0; i < got; ++i) {
    const msghdr& header = messages[i].msg_hdr;
    batch->size[i] = messages[i].msg_len;
    // Batches can be reused, so a missing sender address is zeroed rather than left from an
    // earlier datagram.
    if (header.msg_namelen < sizeof(sockaddr_in)) batch->from[i] = sockaddr_in{};
    // Fallback for a datagram without a timestamp; it uses the same real clock as the kernel's
    // stamp, which replaces it below.
    batch->arrival_us[i] = now_us;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(const_cast<msghdr*>(&header), c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SO_TIMESTAMP || c->cmsg_len < CMSG_LEN(sizeof(timeval))) {
        continue;
      }
      timeval stamp{};
      std::memcpy(&stamp, CMSG_DATA(c), sizeof(stamp));
      // A stamp of 2 s and 5 us becomes 2000005.
      batch->arrival_us[i] = static_cast<int64_t>(stamp.tv_sec) * 1000000 + stamp.tv_usec;
    }
  }
  batch->count = static_cast<size_t>(got);
}

bool RtpSocket::Send(const uint8_t* data, size_t size, const sockaddr_in& to) {
  // With the socket non-blocking, a full send buffer gives false instead of a wait.
  return ::sendto(fd_, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) ==
         static_cast<ssize_t>(size);
}

bool RtpSocket::SetTos(int tos) { return ::setsockopt(fd_, IPPROTO_IP, IP_TOS, &tos, sizeof(tos)) == 0; }

}  // namespace platform::voice
