// CIPv6Util: datagrams on fresh sockets, whole texts on stream sockets, address
// texts, the host's own addresses and error texts.
#include "ketrel/support/ip_util.h"

#include <poll.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ketrel/support/convert.h"
#include "ketrel/support/str_ansi.h"
#include "ketrel/support/util.h"
#include "platform/base/errors.h"
#include "platform/net/adapters.h"
#include "platform/net/winsock.h"

namespace {

// Moves text between wide strings and IPv4 sockets and answers questions about addresses. The
// datagram senders open their own socket through createSocket and close it whether or not the send
// works, while the stream helpers use the caller's connected socket and leave it open. Failures
// come back as false or -1, with details in the thread's last error, so clean-up must not
// overwrite it. The address functions share one usability test and one dotted formatter, both
// taking host byte order.
constexpr char kAdminEventMarker[] = "KAVUNE_ADMIN_EVENT";

// Sends all `length` bytes on a connected socket; false when a send fails.
bool SendAllBytes(SOCKET s, const char* bytes, size_t length, size_t& sent) {
  sent = 0;
  while (sent < length) {
    // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error; without it SIGPIPE could end
    // the process.
    ssize_t n = send(s, bytes + sent, length - sent, MSG_NOSIGNAL);
    if (n < 0) {
      // An interrupted call sent nothing, so the same offset is tried again.
      if (errno == EINTR) continue;
      platform::SetLastErrorFromSocket();
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

// One datagram; false (last error set) when the send fails or is cut.
bool SendDatagram(SOCKET s, const char* bytes, size_t length) {
  ssize_t n = send(s, bytes, length, MSG_NOSIGNAL);
  if (n < 0) {
    platform::SetLastErrorFromSocket();
    return false;
  }
  return static_cast<size_t>(n) == length;
}

// closesocket may change the last error, so the failed step's error is read before the close and
// put back after it.
void CloseKeepingError(SOCKET s) {
  DWORD error = GetLastError();
  closesocket(s);
  WSASetLastError(static_cast<int>(error));
  SetLastError(error);
}

void SetSocketError(int error) {
  WSASetLastError(error);
  SetLastError(static_cast<DWORD>(error));
}

bool IsUsable(unsigned int address) {
  unsigned first = address >> 24;
  unsigned last = address & 0xFF;
  return first != 0 && first != 127 && first != 255 && last != 0;
}

// The IPv4 addresses of the host's interfaces that are up, in the system's
// order (host byte order). False when the interfaces cannot be read (not even
// the loopback interface is listed).
bool InterfaceAddresses(std::vector<unsigned int>& out) {
  std::vector<platform::LocalIPv4Address> addresses = platform::LocalIPv4Addresses();
  if (addresses.empty()) return false;
  for (const platform::LocalIPv4Address& entry : addresses) {
    if (entry.up) out.push_back(ntohl(entry.address.s_addr));
  }
  // True can go with an empty list, when interfaces exist but none is up; callers then report no
  // address instead of a failure.
  return true;
}

CString DottedText(unsigned int address) {
  return CUtil::FormatStr(u"%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF,
                          (address >> 8) & 0xFF, address & 0xFF);
}

}  // namespace

bool CIPv6Util::SendUDPTo(const WCHAR* text, char* extra, int extra_length, unsigned int port,
                          const WCHAR* host, int local_port) {
  CStrAnsi bytes(512);
  // Converting before the socket is opened means a text that fails to convert leaves nothing to
  // close.
  if (!CUtil::EncodeToUTF8(text, bytes)) return false;
  SOCKET s = createSocket(0, false, host, static_cast<int>(port), local_port);
  if (s == INVALID_SOCKET) return false;
  bool sent = SendDatagram(s, bytes.GetString(), static_cast<size_t>(bytes.GetLength()));
  if (sent && extra_length != 0) {
    // A null pointer or negative length with a non-zero extra_length makes the call fail, although
    // the first datagram has already gone out.
    sent = extra != nullptr && extra_length > 0 &&
           SendDatagram(s, extra, static_cast<size_t>(extra_length));
  }
  if (!sent) {
    CloseKeepingError(s);
    return false;
  }
  shutdown(s, SD_SEND);
  closesocket(s);
  return true;
}

bool CIPv6Util::SendUDPTo(const char* bytes, int length, unsigned int port, const WCHAR* host,
                          int local_port) {
  if (bytes == nullptr || length < 0) return false;
  // Length 0 relies on a terminating zero; with a positive length the bytes need none.
  size_t size = length == 0 ? strlen(bytes) : static_cast<size_t>(length);
  SOCKET s = createSocket(0, false, host, static_cast<int>(port), local_port);
  if (s == INVALID_SOCKET) return false;
  if (!SendDatagram(s, bytes, size)) {
    CloseKeepingError(s);
    return false;
  }
  shutdown(s, SD_SEND);
  closesocket(s);
  return true;
}

int CIPv6Util::SendTextAll(SOCKET s, CString& text, bool utf8) {
  size_t sent = 0;
  if (utf8) {
    CStrAnsi bytes(512);
    CUtil::EncodeToUTF8(text, bytes);
    if (!SendAllBytes(s, bytes.GetString(), static_cast<size_t>(bytes.GetLength()), sent)) {
      return -1;
    }
  } else {
    // The converter owns the narrow buffer, so it has to stay in scope until the send is done.
    CW2A narrow(text.GetString());
    const char* bytes = narrow;
    if (bytes == nullptr) return -1;
    if (!SendAllBytes(s, bytes, strlen(bytes), sent)) return -1;
  }
  return static_cast<int>(sent);
}

// Waits with poll before each recv, so timeout_ms limits one silence and not the whole reply: a
// peer that keeps sending small pieces can hold the call much longer. Only the peer's close ends
// it with success; after -1, `bytes` may still hold what arrived earlier.
int ketrel::ReceiveAll(SOCKET s, CStrAnsi& bytes, int timeout_ms, int limit) {
  // The extra byte leaves room for the terminator after a full 1024-byte read.
  char chunk[1024 + 1];
  long long total = 0;
  for (;;) {
    pollfd waiting = {s, POLLIN, 0};
    int ready = poll(&waiting, 1, timeout_ms);
    // A signal restarts the wait with the full time-out.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      if (ready == 0)
        SetLastError(10060);  // WSAETIMEDOUT
      else
        platform::SetLastErrorFromSocket();
      return -1;
    }
    ssize_t n = recv(s, chunk, sizeof(chunk) - 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      platform::SetLastErrorFromSocket();
      return -1;
    }
    if (n == 0) return static_cast<int>(total);
    total += n;
    // Checked before the append, so `bytes` never grows past the limit through this call; a reply
    // of exactly `limit` bytes is still accepted.
    if (total > limit) {
      SetSocketError(WSAEMSGSIZE);
      return -1;
    }
    // Each chunk is appended as text: a zero byte inside it ends that chunk.
    chunk[n] = '\0';
    bytes.Append(chunk, static_cast<int>(n));
  }
}

int CIPv6Util::ReceiveTextAll(SOCKET s, CString& text, bool utf8) {
  CStrAnsi bytes(512);
  int received = ketrel::ReceiveAll(s, bytes, kReceiveTimeoutMs, kReceiveLimit);
  if (received < 0) return -1;
  const char* data = bytes.GetString();
  // Subtracting 1 drops the marker's terminator, which makes this a prefix test. A reply shorter
  // than the marker ends the comparison at its own zero.
  bool admin_event = strncmp(data, kAdminEventMarker, sizeof(kAdminEventMarker) - 1) == 0;
  text.Empty();
  if (utf8 && !admin_event) {
    CUtil::DecodeFromUTF8(data, text);
  } else {
    text = static_cast<const WCHAR*>(CA2W(data));
  }
  return received;
}

int CIPv6Util::setBlocking(SOCKET s, bool blocking) {
  // FIONBIO takes the opposite sense: 1 turns non-blocking mode on.
  u_long non_blocking = blocking ? 0 : 1;
  return ioctlsocket(s, FIONBIO, &non_blocking);
}

// An address already in brackets comes back unchanged, since '[' fails the IsIPv6 test.
CString CIPv6Util::toSipUriAddr(const WCHAR* address) {
  if (IsIPv6(address)) return Format(u"[%s]", address);
  return CString(address);
}

bool CIPv6Util::IsIPv6(const WCHAR* text) {
  if (text == nullptr) return false;
  bool colon = false;
  for (const WCHAR* p = text; *p != 0; ++p) {
    WCHAR c = *p;
    if (c == u':') {
      colon = true;
    } else if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f') ||
                 c == u'/')) {
      return false;
    }
  }
  return colon;
}

bool CIPv6Util::IsIPAddr(const WCHAR* text) {
  if (text == nullptr || *text == 0) return false;
  bool colon = false;
  for (const WCHAR* p = text; *p != 0; ++p) colon = colon || *p == u':';
  if (colon) return IsIPv6(text);
  for (const WCHAR* p = text; *p != 0; ++p) {
    if (*p != u'.' && (*p < u'0' || *p > u'9')) return false;
  }
  return true;
}

bool CIPv6Util::IsRealIP(const char* address, int length) {
  static_cast<void>(length);
  if (address == nullptr) return false;
  size_t n = strlen(address);
  if (strncmp(address, "0.", 2) == 0 || strncmp(address, "127", 3) == 0) return false;
  return !(n >= 2 && strcmp(address + n - 2, ".0") == 0);
}

bool CIPv6Util::IsHigherW2K() {
  static std::once_flag once;
  static bool higher = false;
  std::call_once(once, [] {
    utsname name;
    int major = 0, minor = 0;
    // Only the leading two numbers of the kernel release count: "5.15.0" reads as 5 and 15 and
    // gives true, "4.19.0" gives false. If the release cannot be read, the answer stays false for
    // the life of the process.
    if (uname(&name) == 0 && sscanf(name.release, "%d.%d", &major, &minor) == 2) {
      higher = major > 5 || (major == 5 && minor >= 1);
    }
  });
  return higher;
}

// Nothing is written to `address`, so callers must not expect a text in it.
bool CIPv6Util::hasIPv6(CString* address) {
  static_cast<void>(address);
  return false;
}

int ketrel::JoinUsableAddresses(const unsigned int* addresses, int count, CString& out) {
  CString joined;
  int usable = 0;
  for (int i = 0; i < count; ++i) {
    if (!IsUsable(addresses[i])) continue;
    // Testing the usable count and not `i` avoids a leading separator when the first addresses are
    // skipped.
    if (usable > 0) joined += u";";
    joined += DottedText(addresses[i]);
    ++usable;
  }
  if (usable > 0) out = joined;
  return usable;
}

// An empty result covers both unreadable interfaces and no usable address; getLocalIPAll tells
// them apart with -1 and 0.
CString CIPv6Util::getLocalIP() {
  std::vector<unsigned int> addresses;
  if (!InterfaceAddresses(addresses)) return CString();
  for (unsigned int address : addresses) {
    if (IsUsable(address)) return DottedText(address);
  }
  return CString();
}

int CIPv6Util::getLocalIPAll(CString& out) {
  std::vector<unsigned int> addresses;
  if (!InterfaceAddresses(addresses)) return -1;
  return ketrel::JoinUsableAddresses(addresses.data(), static_cast<int>(addresses.size()), out);
}

CString CIPv6Util::getErrorMessage(unsigned long code) {
  // Socket numbers read the host's text of the error they stand for.
  std::string text;
  if (code == 0) {
    text = "The operation completed successfully.";
  } else if (code == ERROR_NOT_ENOUGH_MEMORY) {
    text = "Not enough memory is available.";
  } else {
    // Searches the mapping backwards: each errno value is translated to its socket number until
    // one equals `code`. With no match the text stays empty.
    for (int error = 1; error < 256; ++error) {
      // For WSAEINVAL only EINVAL itself is accepted, so another errno value that maps to the same
      // number cannot supply its text.
      if (static_cast<unsigned long>(platform::WsaErrorFromErrno(error)) == code &&
          !(code == WSAEINVAL && error != EINVAL)) {
        char buffer[256];
        // The returned pointer is used because this form of strerror_r need not write into
        // `buffer`; the assignment copies the text before the buffer goes out of scope.
        text = strerror_r(error, buffer, sizeof(buffer));
        break;
      }
    }
  }
  CString message(text.c_str());
  message.TrimRight();
  return message;
}

CString CIPv6Util::getLastErrorMessage() { return getErrorMessage(GetLastError()); }

CString CIPv6Util::Format(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  CString text;
  text.FormatV(format, args);
  va_end(args);
  return text;
}
