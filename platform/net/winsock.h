// Sockets in the shape the system's code is written against, on the host's own
// socket calls.
//
// How the Winsock names map to Linux:
// - A SOCKET is the host's file descriptor (platform/base/types.h). The calls that
//   POSIX names alike (socket, bind, connect, listen, accept, send, recv, sendto,
//   recvfrom, select, setsockopt, getsockname, shutdown, inet_addr, inet_ntoa,
//   htons and friends) are the host's own and are called directly. inet_ntoa of
//   glibc writes into a buffer of the calling thread.
// - This header adds what only Winsock has: WSAStartup/WSACleanup, closesocket,
//   ioctlsocket, WSAGetLastError/WSASetLastError with the Windows error numbers, the
//   Winsock type names, and the WSA* constants.
// - Errors: right after a socket call fails, WSAGetLastError() gives the Windows
//   number for the host error of that call (ECONNREFUSED -> WSAECONNREFUSED 10061,
//   ...), as it does on the handset. A non-blocking connect under way reads as
//   WSAEWOULDBLOCK and a descriptor that is not (or no longer) open as WSAENOTSOCK,
//   as Winsock says them. WSASetLastError(n) sets the thread's GetLastError() and
//   makes the next WSAGetLastError() answer n until another host call fails;
//   platform::SetLastErrorFromSocket() copies the socket error into GetLastError().
// - Options: SO_REUSEADDR, IP_TOS and the other int options take an int as on the
//   handset.
// - Host calls never raise SIGPIPE: the layer ignores SIGPIPE when it is loaded
//   (unless the program installed a handler of its own), so a send to a closed
//   peer fails with WSAECONNRESET instead of ending the process.
// - A thread blocked in recv, recvfrom, accept or select is not woken when another
//   thread closes the socket. Stop a receive thread with platform::WakeSocket (see
//   socket_control.h), join it, then closesocket.
// - Receive and send time-outs take DWORD milliseconds through
//   platform::SetSocketTimeout; use platform::Recv/RecvFrom on such a socket to see
//   a time-out as WSAETIMEDOUT.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/base/types.h"

using SOCKADDR = sockaddr;
using PSOCKADDR = sockaddr*;
using LPSOCKADDR = sockaddr*;
using SOCKADDR_IN = sockaddr_in;
using PSOCKADDR_IN = sockaddr_in*;
using LPSOCKADDR_IN = sockaddr_in*;
using IN_ADDR = in_addr;
using PIN_ADDR = in_addr*;
using LPIN_ADDR = in_addr*;
using HOSTENT = hostent;
using PHOSTENT = hostent*;
using LPHOSTENT = hostent*;
using TIMEVAL = timeval;

constexpr int SD_RECEIVE = SHUT_RD;
constexpr int SD_SEND = SHUT_WR;
constexpr int SD_BOTH = SHUT_RDWR;

// Windows socket error numbers.
constexpr int WSABASEERR = 10000;
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEPFNOSUPPORT = 10046;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETOOMANYREFS = 10059;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAELOOP = 10062;
constexpr int WSAENAMETOOLONG = 10063;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAENOTEMPTY = 10066;
constexpr int WSAEPROCLIM = 10067;
constexpr int WSAEUSERS = 10068;
constexpr int WSAEDQUOT = 10069;
constexpr int WSAESTALE = 10070;
constexpr int WSAEREMOTE = 10071;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAEDISCON = 10101;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
};
using LPWSADATA = WSADATA*;

// Starts the socket layer for the caller: 0 with *lpWSAData filled (version 2.2 at
// most); WSAVERNOTSUPPORTED for a request below 1.1; WSAEFAULT for a null
// lpWSAData. Calls nest; each successful call is matched by one WSACleanup.
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
// 0, or SOCKET_ERROR with WSANOTINITIALISED when there is no WSAStartup to match.
int WSACleanup();

// The Windows number of the calling thread's last socket error (see above).
int WSAGetLastError();
void WSASetLastError(int iError);

// Closes a socket: 0, or SOCKET_ERROR with the error for WSAGetLastError.
int closesocket(SOCKET s);

// FIONBIO (*argp non-zero: non-blocking) and FIONREAD (*argp receives the number
// of bytes waiting). 0, or SOCKET_ERROR (WSAEFAULT for a null argp, WSAEINVAL for
// another command, else the host's error).
int ioctlsocket(SOCKET s, long cmd, u_long* argp);

namespace platform {

// The Windows socket error number for a host errno value (WSAEINVAL for a value
// without a closer match; 0 for 0).
int WsaErrorFromErrno(int error);

// WSAGetLastError(), stored also as the thread's GetLastError(); returns it.
DWORD SetLastErrorFromSocket();

}  // namespace platform
