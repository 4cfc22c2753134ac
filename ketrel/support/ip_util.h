// CIPv6Util: the SIP library's socket and address helper: opening sockets,
// sending and receiving whole texts, address texts, the host's own addresses and
// error texts. Every socket it opens is IPv4, the class name notwithstanding.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"

// Static operations only; they keep no shared state and may be called from any
// thread at once, each call working on its own sockets. Failures are reported by
// the result and the thread's last error (Windows socket numbers); no failing
// path leaves a socket open.
class CIPv6Util {
 public:
  CIPv6Util() = default;
  CIPv6Util(const CIPv6Util&) = default;
  CIPv6Util& operator=(const CIPv6Util&) = default;
  virtual ~CIPv6Util();

  // Opens an IPv4 socket (stream when `tcp`, else datagram) bound to
  // `local_port` (0: the system picks one). A datagram socket on a port above 0
  // gets address reuse first, so it binds beside an open socket on that port.
  // With a host (dotted address or name; names resolve to their first IPv4
  // address) it also connects to `remote_port` there; for TCP that blocks.
  // Returns the socket, or -1 with the last error: the failed step's, 8 when the
  // host text cannot be converted, 10022 when the name does not resolve.
  // `family` is ignored.
  //
  // Linux: of two datagram sockets bound with reuse to one port, the one bound
  // last receives the unicast datagrams for that port (a connected one those of
  // its peer). A one-shot sender bound to a receive port therefore takes the
  // replies meant for the receive socket while it is open: send from the socket
  // that is already bound instead.
  static SOCKET createSocket(int family, bool tcp, const WCHAR* host, int remote_port,
                             int local_port);
  static SOCKET SocketForIPv4(bool tcp, const WCHAR* host, int remote_port, int local_port);

  // The socket layer needs no start on this platform: both do nothing and
  // answer true. The library still calls them in pairs around its socket work.
  static bool startWinsock();
  static bool cleanWinsock();
};
