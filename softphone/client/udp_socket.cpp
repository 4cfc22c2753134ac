// The keyset link's UDP transport.
#include "softphone/client/udp_socket.h"

#include <arpa/inet.h>
#include <sys/select.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ketrel/support/ip_util.h"
#include "platform/base/errors.h"
#include "platform/base/time.h"
#include "platform/net/socket_control.h"
#include "platform/net/winsock.h"
#include "platform/window/window_api.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/keyset_frame.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_app.h"
#include "platform/window/message_box.h"

namespace {

// Receive errors are logged at most once a second.
constexpr DWORD kErrorLogIntervalMs = 1000;

// inet_pton takes only dotted IPv4 text, so a host name yields false. The port is narrowed to 16
// bits here, so a caller that must refuse larger numbers checks the range itself, as
// BindDatagramSocket does.
bool ParseAddress(const char* ip_text, sockaddr_in* address, int port) {
  if (ip_text == nullptr) return false;
  std::memset(address, 0, sizeof(*address));
  address->sin_family = AF_INET;
  address->sin_port = htons(static_cast<uint16_t>(port));
  return inet_pton(AF_INET, ip_text, &address->sin_addr) == 1;
}

// A UDP socket bound with address reuse to port on the phone's own address when it
// has one (SetLocalAddressForTesting), else on every address; INVALID_SOCKET with
// the last error set when it cannot be made.
SOCKET BindDatagramSocket(int port) {
  const std::string own = LocalAddressForTesting();
  if (own.empty()) return CIPv6Util::createSocket(2, false, nullptr, 0, port);
  sockaddr_in address{};
  // Without the range test, 65536 would narrow to 0 and bind would pick a free port.
  if (!ParseAddress(own.c_str(), &address, port) || port < 0 || port > 65535) {
    SetLastError(WSAEINVAL);
    return INVALID_SOCKET;
  }
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) {
    SetLastError(static_cast<DWORD>(platform::WsaErrorFromErrno(errno)));
    return INVALID_SOCKET;
  }
  const int on = 1;
  if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0 ||
      bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    // errno is saved first because close may overwrite it.
    const int error = errno;
    ::close(s);
    SetLastError(static_cast<DWORD>(platform::WsaErrorFromErrno(error)));
    return INVALID_SOCKET;
  }
  return s;
}

}  // namespace

CUdpSocket::CUdpSocket() = default;

CUdpSocket::~CUdpSocket() {
  const DWORD error = GetLastError();
  // Stop closes the socket only when it joins a thread; a socket from Open alone is left to Close,
  // which does nothing if Stop already closed it.
  Stop();
  Close();
  SetLastError(error);
}

BOOL CUdpSocket::Open(int port) {
  const SOCKET s = BindDatagramSocket(port);
  if (s == INVALID_SOCKET) {
    // Taken before the log, the stderr line and the box, which may change it, and put back before
    // returning.
    const DWORD error = GetLastError();
    DebugLog("createSocket error");
    if (!open_error_shown_) {
      // Once until a socket opens again: the registration tick retries every
      // 5 s, and a box per try would stack up.
      open_error_shown_ = true;
      std::fprintf(stderr, "softphone: createSocket error: UDP port %d cannot be bound (error %lu)\n",
                   port, static_cast<unsigned long>(error));
      HWND owner = nullptr;
      {
        // The lock covers only the copy of the handle. The box waits for the user, and holding the
        // lock meanwhile would block SetReceiver and OnReceive.
        std::lock_guard<std::mutex> guard(receiver_lock_);
        owner = receiver_;
      }
      ::MessageBoxW(owner, u"createSocket error", u"Error", MB_OK);
    }
    SetLastError(error);
    return FALSE;
  }
  open_error_shown_ = false;
  socket_.store(static_cast<int>(s));
  return TRUE;
}

BOOL CUdpSocket::Start(int port) {
  if (has_thread_) return FALSE;
  // Open stores its descriptor over the old one, so a socket left by an earlier Open is closed
  // first.
  if (socket_.load() >= 0) Close();
  if (!Open(port)) return FALSE;
  // Set before the thread exists, since ReceiveLoop tests it first and would otherwise end at
  // once.
  running_.store(true);
  if (pthread_create(&thread_, nullptr, &CUdpSocket::ReceiveThread, this) != 0) {
    running_.store(false);
    DebugLog("CreateThread error");
    Close();
    return FALSE;
  }
  pthread_setname_np(thread_, "keyset-recv");
  has_thread_ = true;
  return TRUE;
}

BOOL CUdpSocket::Stop() {
  if (!has_thread_) return FALSE;
  running_.store(false);
  // A thread cannot join itself. has_thread_ stays true so that a later Stop from the owner still
  // joins it.
  if (pthread_equal(pthread_self(), thread_)) return FALSE;
  const int s = socket_.load();
  if (s >= 0) platform::WakeSocket(s);
  // The join comes before Close so that the descriptor's number cannot be reused while the thread
  // still waits on it.
  pthread_join(thread_, nullptr);
  has_thread_ = false;
  Close();
  return TRUE;
}

int CUdpSocket::Close() {
  // The exchange hands the descriptor to one caller only, so a second Close gets -1 and cannot
  // close a number that now belongs to something else.
  const int s = socket_.exchange(-1);
  if (s < 0) return -1;
  return closesocket(s);
}

int CUdpSocket::SendTo(const BYTE* buf, int len, const char* ipText, int port) {
  sockaddr_in address{};
  const int s = socket_.load();
  if (s < 0 || buf == nullptr || len <= 0 || !ParseAddress(ipText, &address, port)) return -1;
  const ssize_t sent = sendto(s, buf, static_cast<size_t>(len), 0,
                              reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  // Covers both -1 and a short count. When Stop closes the socket, later sends return -1 at the
  // check above.
  if (sent < len) {
    DebugLog("sendto error: sent %d of %d", static_cast<int>(sent), len);
    Stop();
  }
  return static_cast<int>(sent);
}

void CUdpSocket::SendOnce(const BYTE* buf, int len, const char* ipText, int port,
                          int localPort) {
  sockaddr_in address{};
  if (buf == nullptr || len <= 0 || !ParseAddress(ipText, &address, port)) return;
  const SOCKET s = BindDatagramSocket(localPort);
  if (s == INVALID_SOCKET) return;
  sendto(s, buf, static_cast<size_t>(len), 0, reinterpret_cast<const sockaddr*>(&address),
         sizeof(address));
  closesocket(s);
}

void CUdpSocket::SetReceiver(HWND window, UINT message) {
  // Window and message change under one lock, so OnReceive never posts to the new window with the
  // old message number.
  std::lock_guard<std::mutex> guard(receiver_lock_);
  message_ = message;
  receiver_ = window;
}

void CUdpSocket::SetAcceptedSource(const char* ipText) {
  in_addr address{};
  if (ipText == nullptr || inet_pton(AF_INET, ipText, &address) != 1) {
    accepted_source_.store(0);
    return;
  }
  accepted_source_.store(address.s_addr);
}

void* CUdpSocket::ReceiveThread(void* self) {
  static_cast<CUdpSocket*>(self)->ReceiveLoop();
  return nullptr;
}

void CUdpSocket::ReceiveLoop() {
  BYTE buffer[KEYSET_MAX_DATAGRAM];
  while (running_.load()) {
    const int s = socket_.load();
    if (s < 0) break;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    // There is no timeout, so the thread sleeps until a datagram or Stop's wake. The flag is read
    // again because after a wake there may be nothing to receive.
    if (select(s + 1, &readable, nullptr, nullptr, nullptr) < 0 || !running_.load()) break;
    sockaddr_in from{};
    socklen_t from_length = sizeof(from);
    buffer[0] = 0;
    const int received =
        platform::RecvFrom(s, reinterpret_cast<char*>(buffer), sizeof(buffer), 0,
                           reinterpret_cast<sockaddr*>(&from), &from_length);
    if (received < 0) {
      const DWORD now = GetTickCount();
      // error_logged_ lets the first error through whatever the tick count is. Errors at 5000,
      // 5400 and 6000 ms give two lines, for the first and the last.
      if (!error_logged_ || GetElapsedTicks(last_error_log_) >= kErrorLogIntervalMs) {
        DebugLog("recvfrom error %d", WSAGetLastError());
        last_error_log_ = now;
        error_logged_ = true;
      }
      continue;
    }
    // An empty datagram is legal in UDP and does not mean the peer has closed.
    if (received == 0) continue;
    OnReceive(buffer, received, from.sin_addr.s_addr);
  }
}

void CUdpSocket::OnReceive(const BYTE* data, int length, uint32_t source) {
  const uint32_t accepted = accepted_source_.load();
  if (accepted == 0 || source != accepted) {
    dropped_foreign_.fetch_add(1);
    return;
  }
  if (!IsWholeKeysetFrame(data, length)) {
    dropped_malformed_.fetch_add(1);
    return;
  }
  std::lock_guard<std::mutex> guard(receiver_lock_);
  if (receiver_ == nullptr) return;
  // The slot is taken before the post, so FrameTaken cannot run ahead of it. With 255 in flight
  // the old value 255 passes and makes 256; the next caller reads 256, gives its slot back and
  // drops the frame.
  if (in_flight_.fetch_add(1) >= kMaxFramesInFlight) {
    in_flight_.fetch_sub(1);
    dropped_backlog_.fetch_add(1);
    return;
  }
  // The data lies in ReceiveLoop's stack buffer, which the next datagram overwrites before the
  // window may have read this one.
  BYTE* copy = new BYTE[static_cast<size_t>(length)];
  std::memcpy(copy, data, static_cast<size_t>(length));
  if (!PostMessageW(receiver_, message_, static_cast<WPARAM>(length),
                    reinterpret_cast<LPARAM>(copy))) {
    delete[] copy;
    in_flight_.fetch_sub(1);
  }
}

// Owed exactly once for each posted frame: a missed call loses a slot for good, and an extra one
// raises the limit.
void CUdpSocket::FrameTaken() { in_flight_.fetch_sub(1); }
