// Waking blocked sockets and time-outs in milliseconds.
#include "platform/net/socket_control.h"

#include <fcntl.h>

#include <cerrno>

namespace platform {
namespace {

bool IsBlocking(SOCKET s) {
  int flags = fcntl(s, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) == 0;
}

// After a failed receive: a time-out on a blocking socket becomes WSAETIMEDOUT.
void ReportReceiveError(SOCKET s) {
  int error = errno;
  if ((error == EAGAIN || error == EWOULDBLOCK) && IsBlocking(s)) {
    WSASetLastError(WSAETIMEDOUT);
  } else {
    errno = error;
  }
}

bool IsDatagram(SOCKET s) {
  int type = 0;
  socklen_t size = sizeof(type);
  return getsockopt(s, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_DGRAM;
}

// One receive with both rules of Recv and RecvFrom.
int Receive(SOCKET s, char* buffer, int length, int flags, sockaddr* from, socklen_t* fromlen) {
  size_t capacity = length < 0 ? 0 : static_cast<size_t>(length);
  // With MSG_TRUNC the host answers a datagram's whole length, cut or not.
  bool datagram = IsDatagram(s);
  ssize_t got =
      recvfrom(s, buffer, capacity, datagram ? (flags | MSG_TRUNC) : flags, from, fromlen);
  if (got < 0) {
    ReportReceiveError(s);
    return SOCKET_ERROR;
  }
  if (datagram && (flags & MSG_TRUNC) == 0 && static_cast<size_t>(got) > capacity) {
    WSASetLastError(WSAEMSGSIZE);
    return SOCKET_ERROR;
  }
  return static_cast<int>(got);
}

}  // namespace

bool WakeSocket(SOCKET s) {
  if (shutdown(s, SHUT_RDWR) == 0) return true;
  // An unconnected datagram socket answers ENOTCONN but is woken all the same.
  if (errno == ENOTCONN) {
    errno = 0;
    return true;
  }
  return false;
}

int SetSocketTimeout(SOCKET s, int option, DWORD milliseconds) {
  if (option != SO_RCVTIMEO && option != SO_SNDTIMEO) {
    WSASetLastError(WSAEINVAL);
    return SOCKET_ERROR;
  }
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(milliseconds / 1000);
  timeout.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
  if (setsockopt(s, SOL_SOCKET, option, &timeout, sizeof(timeout)) != 0) return SOCKET_ERROR;
  return 0;
}

int Recv(SOCKET s, char* buffer, int length, int flags) {
  return Receive(s, buffer, length, flags, nullptr, nullptr);
}

int RecvFrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, socklen_t* fromlen) {
  return Receive(s, buffer, length, flags, from, fromlen);
}

}  // namespace platform
