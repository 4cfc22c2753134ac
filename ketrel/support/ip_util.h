// CIPv6Util: the SIP library's socket and address helper: opening sockets,
// sending and receiving whole texts, address texts, the host's own addresses and
// error texts. Every socket it opens is IPv4, the class name notwithstanding.
#pragma once

#include <cstdint>

#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CStrAnsi;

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
  // `local_port` (0: the system picks one), as ketrel::BoundSocket does on every
  // local address: a datagram socket on a port above 0 binds beside an open
  // socket on that port, a stream socket beside connections closing on it.
  // With a host (dotted address or name; names resolve to their first IPv4
  // address) it also connects to `remote_port` there; for TCP that blocks.
  // Returns the socket, or -1 with the last error: the failed step's, 8 when the
  // host text cannot be converted, 10022 when the name does not resolve or a
  // port lies outside 0..65535. `family` is ignored.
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

  // Sends the text's UTF-8 bytes as one datagram, and when `extra_length` is
  // not 0 the extra bytes as a second one, from a fresh socket bound to
  // `local_port` (see createSocket on sharing a bound port) and connected to
  // host:port; the socket is closed before returning. True when all was sent.
  static bool SendUDPTo(const WCHAR* text, char* extra, int extra_length, unsigned int port,
                        const WCHAR* host, int local_port);
  // The same for `length` bytes (0: up to the terminating zero) as one datagram.
  static bool SendUDPTo(const char* bytes, int length, unsigned int port, const WCHAR* host,
                        int local_port);
  // Sends the whole text (UTF-8, or the ANSI code page without the terminator)
  // on a connected socket, looping over partial sends. Returns the bytes sent,
  // or -1 when a send fails or the text cannot be converted.
  static int SendTextAll(SOCKET s, CString& text, bool utf8);
  // Receives until the peer closes and converts the bytes (UTF-8 when `utf8`,
  // unless the reply begins with "KAVUNE_ADMIN_EVENT", else the ANSI code page)
  // into `text`. Each receive waits at most kReceiveTimeoutMs and the reply may
  // hold at most kReceiveLimit bytes. Returns the bytes received; -1 (text
  // untouched) on an error, a time-out (WSAETIMEDOUT) or a reply over the
  // limit (WSAEMSGSIZE). Blocks the calling thread; platform::WakeSocket wakes
  // it, and a woken receive ends as if the peer had closed.
  static int ReceiveTextAll(SOCKET s, CString& text, bool utf8);
  // Non-blocking mode off when `blocking`, on otherwise (FIONBIO); 0 on
  // success, else SOCKET_ERROR with the socket error.
  static int setBlocking(SOCKET s, bool blocking);

  // "[address]" for an IPv6 text, else the address unchanged.
  static CString toSipUriAddr(const WCHAR* address);
  // Holds ':' and only hex digits, ':' and '/'. The number and range of the
  // parts are not checked.
  static bool IsIPv6(const WCHAR* text);
  // Without ':' only digits and '.'; with ':' as IsIPv6. False for null or "".
  static bool IsIPAddr(const WCHAR* text);
  // The system version is 5.1 or above (read once).
  static bool IsHigherW2K();
  // Always false.
  static bool hasIPv6(CString* address);
  // The first usable IPv4 address of the host's interfaces ("%u.%u.%u.%u"), or
  // "" when there is none. Usable: first byte not 0, 127 or 255, last byte not 0.
  static CString getLocalIP();
  // Every usable address, ';'-separated, replacing `out`'s text. Returns their
  // number; 0 (out untouched) when there is none; -1 when the interfaces cannot
  // be read.
  static int getLocalIPAll(CString& out);
  // The system's text for an error code, trailing white space removed; "" when
  // there is none.
  static CString getErrorMessage(unsigned long code);
  static CString getLastErrorMessage();
  static CString Format(const WCHAR* format, ...);

  static constexpr int kReceiveTimeoutMs = 30000;
  static constexpr int kReceiveLimit = 4 * 1024 * 1024;

 private:
  // False for "0.*", "127*" and "*.0"; `length` is not used.
  static bool IsRealIP(const char* address, int length);
};

namespace ketrel {

// A fresh unconnected IPv4 socket (stream when `tcp`, else datagram) bound to
// `local_address` (network byte order; INADDR_ANY: every address) and
// `local_port` (0: the system picks one). On a port above 0 a datagram socket
// gets address reuse, so it binds beside an open socket on that port; a stream
// socket binds beside connections still closing on the port (TIME_WAIT after
// this side closed them), as a listener does on the handset, and never beside
// a listener. Returns -1 with the last error of the failed step (10022 for a
// port outside 0..65535); a failing call leaves no socket open. Any thread.
SOCKET BoundSocket(bool tcp, uint32_t local_address, int local_port);

// BoundSocket, then connected to host:remote_port (dotted address or name;
// names resolve to their first IPv4 address; a stream connect blocks): the
// work of createSocket with a host, from `local_address`. -1 with the last
// error as createSocket gives it; no socket is left open then. Any thread.
SOCKET ConnectedSocket(bool tcp, uint32_t local_address, int local_port, const WCHAR* host,
                       int remote_port);

// Whether `text` is a dotted IPv4 address other than 0.0.0.0; writes `address`
// (network byte order) only then. False for null, "", names and other texts.
bool NumericLocalAddress(const WCHAR* text, uint32_t* address);

// ReceiveTextAll's loop with its limits given: appends what arrives to `bytes`
// until the peer closes. Returns the bytes received, or -1 on an error, when a
// wait exceeds `timeout_ms`, or when more than `limit` bytes arrive.
int ReceiveAll(SOCKET s, CStrAnsi& bytes, int timeout_ms, int limit);

// The usable addresses among `addresses` (host byte order), joined as
// getLocalIPAll writes them; returns their number and writes `out` only when
// there is at least one.
int JoinUsableAddresses(const unsigned int* addresses, int count, CString& out);

}  // namespace ketrel
