// Winsock-only calls on the host's sockets: start-up, close, control, and the
// Windows numbers of socket errors.
#include "platform/net/winsock.h"

#include <fcntl.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/base/errors.h"

namespace {

std::atomic<int> g_startups{0};

// A value set by WSASetLastError, answered while errno stays as it left it.
struct SetError {
  bool armed = false;
  int value = 0;
};
thread_local SetError t_set_error;

// A send to a closed peer must fail, not end the process: ignore SIGPIPE unless
// the program installed a handler of its own.
void IgnoreSigpipe() {
  struct sigaction current;
  std::memset(&current, 0, sizeof(current));
  if (sigaction(SIGPIPE, nullptr, &current) != 0) return;
  if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL) {
    signal(SIGPIPE, SIG_IGN);
  }
}

__attribute__((constructor)) void IgnoreSigpipeAtLoad() { IgnoreSigpipe(); }

int Fail(int error) {
  WSASetLastError(error);
  return SOCKET_ERROR;
}

}  // namespace

namespace platform {

int WsaErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return 0;
    case EINTR:
      return WSAEINTR;
    case EBADF:
      // Winsock answers a handle that is no (longer a) socket with WSAENOTSOCK,
      // and callers close their connection on it.
      return WSAENOTSOCK;
    case EACCES:
    case EPERM:
      return WSAEACCES;
    case EFAULT:
      return WSAEFAULT;
    case EINVAL:
      return WSAEINVAL;
    case EMFILE:
    case ENFILE:
      return WSAEMFILE;
    case EAGAIN:
      return WSAEWOULDBLOCK;
    case EINPROGRESS:
      return WSAEWOULDBLOCK;  // a non-blocking connect under way, as Winsock says it
    case EALREADY:
      return WSAEALREADY;
    case ENOTSOCK:
      return WSAENOTSOCK;
    case EDESTADDRREQ:
      return WSAEDESTADDRREQ;
    case EMSGSIZE:
      return WSAEMSGSIZE;
    case EPROTOTYPE:
      return WSAEPROTOTYPE;
    case ENOPROTOOPT:
      return WSAENOPROTOOPT;
    case EPROTONOSUPPORT:
      return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT:
      return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP:
      return WSAEOPNOTSUPP;
    case EPFNOSUPPORT:
      return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT:
      return WSAEAFNOSUPPORT;
    case EADDRINUSE:
      return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
      return WSAEADDRNOTAVAIL;
    case ENETDOWN:
      return WSAENETDOWN;
    case ENETUNREACH:
      return WSAENETUNREACH;
    case ENETRESET:
      return WSAENETRESET;
    case ECONNABORTED:
      return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE:
      return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
      return WSAENOBUFS;
    case EISCONN:
      return WSAEISCONN;
    case ENOTCONN:
      return WSAENOTCONN;
    case ESHUTDOWN:
      return WSAESHUTDOWN;
    case ETOOMANYREFS:
      return WSAETOOMANYREFS;
    case ETIMEDOUT:
      return WSAETIMEDOUT;
    case ECONNREFUSED:
      return WSAECONNREFUSED;
    case ELOOP:
      return WSAELOOP;
    case ENAMETOOLONG:
      return WSAENAMETOOLONG;
    case EHOSTDOWN:
      return WSAEHOSTDOWN;
    case EHOSTUNREACH:
      return WSAEHOSTUNREACH;
    case ENOTEMPTY:
      return WSAENOTEMPTY;
    case EDQUOT:
      return WSAEDQUOT;
    case ESTALE:
      return WSAESTALE;
    case EREMOTE:
      return WSAEREMOTE;
    default:
      return WSAEINVAL;
  }
}

DWORD SetLastErrorFromSocket() {
  DWORD error = static_cast<DWORD>(WSAGetLastError());
  SetLastError(error);
  return error;
}

}  // namespace platform

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
  if (lpWSAData == nullptr) return WSAEFAULT;
  BYTE major = LOBYTE(wVersionRequested);
  BYTE minor = HIBYTE(wVersionRequested);
  std::memset(lpWSAData, 0, sizeof(*lpWSAData));
  lpWSAData->wHighVersion = MAKEWORD(2, 2);
  if (major < 1 || (major == 1 && minor < 1)) {
    lpWSAData->wVersion = MAKEWORD(2, 2);
    return WSAVERNOTSUPPORTED;
  }
  lpWSAData->wVersion =
      (major > 2 || (major == 2 && minor > 2)) ? MAKEWORD(2, 2) : wVersionRequested;
  lpWSAData->iMaxSockets = 0;  // no fixed limit
  lpWSAData->iMaxUdpDg = 0;
  std::strncpy(lpWSAData->szDescription, "Linux sockets", WSADESCRIPTION_LEN);
  std::strncpy(lpWSAData->szSystemStatus, "Running", WSASYS_STATUS_LEN);
  IgnoreSigpipe();
  g_startups.fetch_add(1);
  return 0;
}

int WSACleanup() {
  int count = g_startups.load();
  while (count > 0) {
    if (g_startups.compare_exchange_weak(count, count - 1)) return 0;
  }
  return Fail(WSANOTINITIALISED);
}

int WSAGetLastError() {
  int error = errno;
  if (t_set_error.armed && error == 0) return t_set_error.value;
  t_set_error.armed = false;
  return platform::WsaErrorFromErrno(error);
}

void WSASetLastError(int iError) {
  // errno is cleared so that the next failing host call (which sets it) wins.
  errno = 0;
  t_set_error.armed = true;
  t_set_error.value = iError;
  SetLastError(static_cast<DWORD>(iError));
}

int closesocket(SOCKET s) {
  if (close(s) != 0) return Fail(platform::WsaErrorFromErrno(errno));
  return 0;
}

int ioctlsocket(SOCKET s, long cmd, u_long* argp) {
  if (argp == nullptr) return Fail(WSAEFAULT);
  if (cmd == static_cast<long>(FIONBIO)) {
    int flags = fcntl(s, F_GETFL);
    if (flags < 0) return Fail(platform::WsaErrorFromErrno(errno));
    // fcntl accepts any descriptor; the Winsock call only sockets.
    int type = 0;
    socklen_t length = sizeof(type);
    if (getsockopt(s, SOL_SOCKET, SO_TYPE, &type, &length) != 0) {
      return Fail(platform::WsaErrorFromErrno(errno));
    }
    flags = *argp != 0 ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (fcntl(s, F_SETFL, flags) != 0) return Fail(platform::WsaErrorFromErrno(errno));
    return 0;
  }
  if (cmd == static_cast<long>(FIONREAD)) {
    int waiting = 0;
    if (ioctl(s, FIONREAD, &waiting) != 0) return Fail(platform::WsaErrorFromErrno(errno));
    *argp = static_cast<u_long>(waiting < 0 ? 0 : waiting);
    return 0;
  }
  return Fail(WSAEINVAL);
}
