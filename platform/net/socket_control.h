// Socket helpers the Winsock shape needs on Linux: waking a thread blocked on a
// socket, and receive and send time-outs in DWORD milliseconds.
#pragma once

#include "platform/base/types.h"
#include "platform/net/winsock.h"

namespace platform {

// Wakes every thread blocked on `s` in recv, recvfrom, accept or select (shutdown
// of both directions): the blocked receive returns 0 (or an error), select reports
// the socket readable. On Linux a close alone wakes none of them.
// To stop a receive thread: set the thread's stop flag, WakeSocket, join the
// thread, and only then closesocket, so the descriptor number cannot be reused
// under the thread. True when the socket was woken (an unconnected datagram socket
// is woken too); false with WSAGetLastError set for a descriptor that is not a
// socket. Any thread.
bool WakeSocket(SOCKET s);

// Sets SO_RCVTIMEO or SO_SNDTIMEO to `milliseconds` (0: wait without limit), as the
// handset's setsockopt takes a DWORD. 0, or SOCKET_ERROR (WSAEINVAL for another
// option, else the host's error).
int SetSocketTimeout(SOCKET s, int option, DWORD milliseconds);

// recv and recvfrom with the handset's results where the host's differ:
// - a receive time-out on a blocking socket fails with WSAETIMEDOUT (the host
//   reports it as "would block");
// - a datagram longer than the buffer fills the buffer and fails with WSAEMSGSIZE
//   (the host cuts it silently), so a cut message is never taken for a whole one.
// Same results otherwise. A negative length counts as 0.
int Recv(SOCKET s, char* buffer, int length, int flags);
int RecvFrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, socklen_t* fromlen);

}  // namespace platform
