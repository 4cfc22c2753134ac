// CSrvSocket: sockets, the receive thread and the dispatch thread.
#include "ketrel/agent/srv_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "ketrel/agent/sip_config_interface.h"
#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/sip_tcp_conn_manager.h"
#include "ketrel/agent/sip_via_source.h"
#include "ketrel/support/convert.h"
#include "ketrel/support/ip_util.h"
#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/base/threads.h"
#include "platform/net/resolver.h"
#include "platform/net/socket_control.h"
#include "platform/net/winsock.h"

namespace {

int BoundPort(SOCKET s) {
  if (s == INVALID_SOCKET) return 0;
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

// A socket bound to `port` on the configured local address when that is a
// numeric IPv4 address of this host; on every address otherwise (none
// configured, a name, or an address this host does not have).
SOCKET ServerSocket(bool tcp, const WCHAR* local_address, int port, bool& on_every_address) {
  on_every_address = true;
  uint32_t address = 0;
  if (port >= 0 && port <= 65535 && ketrel::NumericLocalAddress(local_address, &address)) {
    SOCKET s = ketrel::BoundSocket(tcp, address, port);
    if (s != INVALID_SOCKET) {
      on_every_address = false;
      return s;
    }
    if (GetLastError() != static_cast<DWORD>(WSAEADDRNOTAVAIL)) return INVALID_SOCKET;
  }
  return ketrel::BoundSocket(tcp, htonl(INADDR_ANY), port);
}

// The accepted-connection cap for a setting of `setting` (0: from the limit).
int MaxAcceptedFor(int setting) {
  if (setting > 0) return setting;
  int cap = CSrvSocket::kDefaultMaxAccepted;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    cap = static_cast<int>(std::min<rlim_t>(static_cast<rlim_t>(cap), limit.rlim_cur / 4 * 3));
  }
  return std::max(cap, 1);
}

int OpenSpareDescriptor() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

}  // namespace

CSrvSocket::CSrvSocket(BasicOperator* core, bool ipv6)
    : core_(core),
      ipv6_(ipv6),
      decode_([core](CSipConnection* connection, char* text, int length) {
        SipDecodeWithCore(core, connection, text, length);
      }) {
  InitializeCriticalSection(&sockets_lock_);
  CIPv6Util::startWinsock();
  manager_ = new CSipTcpConnManager(this);
}

CSrvSocket::~CSrvSocket() {
  DWORD error = GetLastError();
  if (receive_thread_ != nullptr || dispatch_thread_ != nullptr) Stop();
  CloseSockets();
  CIPv6Util::cleanWinsock();
  // Queued packets hold uses of connections: they go before the connections.
  queue_.Clear();
  delete manager_;
  manager_ = nullptr;
  DeleteCriticalSection(&sockets_lock_);
  SetLastError(error);
}

void CSrvSocket::LogError(int level, const WCHAR* format, DWORD error) {
  if (config_ == nullptr) return;
  config_->Log(level, format, static_cast<int>(error), CIPv6Util::getErrorMessage(error));
}

bool CSrvSocket::CreateSockets(int port) {
  const WCHAR* local_address = bind_address_.IsEmpty() ? nullptr : bind_address_.GetString();
  bool on_every_address = true;
  SOCKET udp = ServerSocket(false, local_address, port, on_every_address);
  if (udp == INVALID_SOCKET) {
    DWORD error = GetLastError();
    LogError(1, u"SrvSocket:createUDP - %d:%s", error);
    SetLastError(error);
    return false;
  }
  EnterCriticalSection(&sockets_lock_);
  udp_socket_ = udp;
  LeaveCriticalSection(&sockets_lock_);
  uint32_t source = 0;
  if (!on_every_address) ketrel::NumericLocalAddress(local_address, &source);
  source_address_.store(source);
  if (config_ != nullptr) config_->Log(3, u"SrvSocket:createUDP successfully.");
  if (config_ != nullptr && on_every_address && local_address != nullptr &&
      local_address[0] != 0) {
    config_->Log(2, u"SrvSocket: %s is no numeric address of this host, listening on every address",
                 local_address);
  }
  if (config_ != nullptr && !config_->IsListenMode(1) && !config_->IsListenMode(2)) return true;

  // A TCP port of 0 follows the UDP socket's, so both listen on one port.
  int tcp_port = port != 0 ? port : BoundPort(udp);
  SOCKET tcp = ServerSocket(true, on_every_address ? nullptr : local_address, tcp_port,
                            on_every_address);
  // Listening starts here rather than on the receive thread, so that a peer
  // connecting as soon as Start returns is not refused.
  if (tcp != INVALID_SOCKET &&
      (CIPv6Util::setBlocking(tcp, false) != 0 || listen(tcp, kListenBacklog) != 0)) {
    DWORD error = platform::SetLastErrorFromSocket();
    closesocket(tcp);
    SetLastError(error);
    tcp = INVALID_SOCKET;
  }
  if (tcp == INVALID_SOCKET) {
    DWORD error = GetLastError();
    CloseSockets();
    LogError(1, u"SrvSocket:createTCP - %d:%s", error);
    SetLastError(error);
    return false;
  }
  EnterCriticalSection(&sockets_lock_);
  tcp_socket_ = tcp;
  LeaveCriticalSection(&sockets_lock_);
  if (config_ != nullptr) config_->Log(3, u"SrvSocket:createTCP successfully.");
  return true;
}

bool CSrvSocket::Start(int port) {
  if (dispatch_thread_ != nullptr) return false;
  queue_.Clear();
  if (!CreateSockets(port)) return false;
  max_accepted_.store(MaxAcceptedFor(max_accepted_setting_));
  if (spare_fd_ < 0) spare_fd_ = OpenSpareDescriptor();
  running_.store(true);
  receive_thread_ = CreateThread(nullptr, 0, &CSrvSocket::ReceiveEntry, this, 0, nullptr);
  if (receive_thread_ == nullptr) {
    DWORD error = GetLastError();
    running_.store(false);
    CloseSockets();
    if (spare_fd_ >= 0) close(spare_fd_);
    spare_fd_ = -1;
    SetLastError(error);
    return false;
  }
  dispatch_thread_ = CreateThread(nullptr, 0, &CSrvSocket::DispatchEntry, this, 0, nullptr);
  if (dispatch_thread_ == nullptr) {
    // Without a dispatch thread nothing runs: the receive thread is ended again.
    DWORD error = GetLastError();
    Stop();
    SetLastError(error);
    return false;
  }
  dispatching_.store(true);
  manager_->StartThread();
  return true;
}

bool CSrvSocket::Stop() {
  if (receive_thread_ == nullptr) return false;
  running_.store(false);
  // A close does not wake a blocked select on this platform: the sockets are
  // woken, the threads joined, and only then closed, so no descriptor number
  // is reused under the receive thread.
  if (udp_socket_ != INVALID_SOCKET) platform::WakeSocket(udp_socket_);
  if (tcp_socket_ != INVALID_SOCKET) platform::WakeSocket(tcp_socket_);
  queue_.Push(nullptr);
  WaitForSingleObject(receive_thread_, INFINITE);
  if (dispatch_thread_ != nullptr) WaitForSingleObject(dispatch_thread_, INFINITE);
  manager_->StopThread();
  CloseSockets();
  if (spare_fd_ >= 0) close(spare_fd_);
  spare_fd_ = -1;
  CloseHandle(receive_thread_);
  if (dispatch_thread_ != nullptr) CloseHandle(dispatch_thread_);
  receive_thread_ = nullptr;
  dispatch_thread_ = nullptr;
  dispatching_.store(false);
  queue_.Clear();
  return true;
}

void CSrvSocket::StopTcpThread() { manager_->StopThread(); }

void CSrvSocket::CloseSockets() {
  EnterCriticalSection(&sockets_lock_);
  if (tcp_socket_ != INVALID_SOCKET) closesocket(tcp_socket_);
  if (udp_socket_ != INVALID_SOCKET) closesocket(udp_socket_);
  tcp_socket_ = INVALID_SOCKET;
  udp_socket_ = INVALID_SOCKET;
  source_address_.store(0);
  LeaveCriticalSection(&sockets_lock_);
}

void CSrvSocket::SetKavuneCallback(KavuneRequestCallback callback) {
  manager_->SetKavuneCallback(callback);
}

void CSrvSocket::SetAdminEvtHandler(AdminEvtHandler handler) {
  manager_->SetAdminEvtHandler(handler);
}

bool CSrvSocket::SendDatagram(const char* bytes, int length, const WCHAR* host, int port,
                              bool& sent) {
  sent = false;
  if (bytes == nullptr || length < 0 || host == nullptr || port < 0 || port > 65535) {
    return false;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  // Resolution may wait for the network: it runs before the lock is taken.
  CW2A narrow(host);
  const char* host_text = narrow;
  bool resolved = host_text != nullptr && platform::ResolveIPv4(host_text, &to.sin_addr);
  EnterCriticalSection(&sockets_lock_);
  SOCKET s = udp_socket_;
  if (s == INVALID_SOCKET) {
    LeaveCriticalSection(&sockets_lock_);
    return false;
  }
  sent = true;
  bool result = false;
  if (!resolved) {
    WSASetLastError(WSAEINVAL);
    SetLastError(WSAEINVAL);
  } else {
    ssize_t n = sendto(s, bytes, static_cast<size_t>(length), MSG_NOSIGNAL,
                       reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    if (n < 0) {
      platform::SetLastErrorFromSocket();
    } else {
      result = n == length;
    }
  }
  LeaveCriticalSection(&sockets_lock_);
  return result;
}

int CSrvSocket::GetUdpPort() {
  EnterCriticalSection(&sockets_lock_);
  int port = BoundPort(udp_socket_);
  LeaveCriticalSection(&sockets_lock_);
  return port;
}

int CSrvSocket::GetTcpPort() {
  EnterCriticalSection(&sockets_lock_);
  int port = BoundPort(tcp_socket_);
  LeaveCriticalSection(&sockets_lock_);
  return port;
}

DWORD CSrvSocket::ReceiveEntry(LPVOID self) { return static_cast<CSrvSocket*>(self)->ReceiveThread(); }

DWORD CSrvSocket::DispatchEntry(LPVOID self) {
  return static_cast<CSrvSocket*>(self)->DispatchThread();
}

DWORD CSrvSocket::ReceiveThread() {
  // The sockets stay open until this thread has been joined.
  const SOCKET udp = udp_socket_;
  const SOCKET tcp = tcp_socket_;
  auto buffer = std::make_unique<char[]>(kUdpBufferSize);
  // While backing off, the listener is not polled until this time.
  using Steady = std::chrono::steady_clock;
  Steady::time_point listener_back{};
  bool listener_paused = false;
  for (;;) {
    bool poll_listener = tcp != INVALID_SOCKET;
    int timeout = -1;
    if (listener_paused) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(listener_back - Steady::now());
      if (left.count() <= 0) {
        listener_paused = false;
      } else {
        poll_listener = false;
        timeout = static_cast<int>(left.count());
      }
    }
    // poll rather than select: descriptor numbers are not bounded by a set size.
    pollfd ready[2] = {{udp, POLLIN, 0}, {tcp, POLLIN, 0}};
    int count = poll(ready, poll_listener ? 2 : 1, timeout);
    if (count < 0 && errno == EINTR && running_.load()) continue;
    if (count < 0 || !running_.load()) break;
    const short kReadable = POLLIN | POLLERR | POLLHUP;

    // Every datagram waiting is read in this turn (up to a bound, so that the
    // listener is looked at too): one poll serves a burst.
    for (int turn = 0; (ready[0].revents & kReadable) != 0 && turn < kDatagramsPerTurn; ++turn) {
      buffer[0] = 0;
      sockaddr_in source{};
      socklen_t source_length = sizeof(source);
      // MSG_TRUNC: a datagram longer than the buffer reports its whole length.
      const ssize_t got = recvfrom(udp, buffer.get(), kUdpBufferSize - 1, MSG_DONTWAIT | MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&source), &source_length);
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (got < 0 || got > kUdpBufferSize - 1) {
        WSASetLastError(got < 0 ? platform::WsaErrorFromErrno(errno) : WSAEMSGSIZE);
        DWORD error = static_cast<DWORD>(WSAGetLastError());
        LogError(2, u"UDP: recv error [%d:%s]", error);
        if (got < 0) break;
        continue;
      }
      const int n = static_cast<int>(got);
      if (n == 0) break;  // an empty datagram, or the socket shut down to stop
      // Answers go where the request came from (received, rport).
      char dotted[INET_ADDRSTRLEN] = {0};
      std::string text(buffer.get(), static_cast<size_t>(n));
      const bool known = source.sin_family == AF_INET &&
                         inet_ntop(AF_INET, &source.sin_addr, dotted, sizeof(dotted)) != nullptr;
      if (known) AddSourceToTopVia(text, dotted, ntohs(source.sin_port));
      // The datagram's one heap copy goes into the queue as it is.
      CSipPacket* packet = new CSipPacket(std::move(text), nullptr);
      if (known) packet->SetSource(dotted, ntohs(source.sin_port));
      if (!queue_.PushBounded(packet, kMaxQueuedDatagrams, kMaxQueuedBytes)) {
        // The first drop and every 1000th after it are logged.
        const uint64_t dropped = dropped_datagrams_.fetch_add(1) + 1;
        if (dropped % 1000 == 1 && config_ != nullptr) {
          config_->Log(2, u"UDP: receive queue full, %d datagrams dropped",
                       static_cast<int>(std::min<uint64_t>(dropped, INT32_MAX)));
        }
      }
    }
    if (poll_listener && (ready[1].revents & kReadable) != 0 && !AcceptOne(tcp)) {
      listener_paused = true;
      listener_back = Steady::now() + std::chrono::milliseconds(kAcceptBackoffMs);
    }
  }
  return 0;
}

bool CSrvSocket::AcceptOne(SOCKET listener) {
  sockaddr_in peer{};
  socklen_t length = sizeof(peer);
  SOCKET accepted = accept(listener, reinterpret_cast<sockaddr*>(&peer), &length);
  if (accepted == INVALID_SOCKET) {
    const int host_error = errno;
    const DWORD error = static_cast<DWORD>(WSAGetLastError());
    if (error == WSAEWOULDBLOCK || host_error == ECONNABORTED || host_error == EINTR) return true;
    if ((host_error == EMFILE || host_error == ENFILE) && spare_fd_ >= 0) {
      // No descriptor left: the spare one takes the waiting connection, which
      // is closed at once, so the listener does not stay readable with it.
      close(spare_fd_);
      SOCKET taken = accept(listener, nullptr, nullptr);
      if (taken != INVALID_SOCKET) {
        Refuse(taken, u"TCP: no descriptor left, %d connections refused");
      }
      spare_fd_ = OpenSpareDescriptor();
      if (taken != INVALID_SOCKET) return true;
    }
    // A retry at once would meet the same error: logged once per back-off.
    LogError(2, u"TCP: accept error [%d:%s]", error);
    return false;
  }
  if (manager_->OpenAccepted() >= max_accepted_.load()) {
    Refuse(accepted, u"TCP: too many connections open, %d connections refused");
    return true;
  }
  // The manager reads without waiting, as it does on a socket accepted from a
  // non-blocking listener on the handset.
  CIPv6Util::setBlocking(accepted, false);
  char dotted[INET_ADDRSTRLEN] = {0};
  inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof(dotted));
  CA2W address(dotted);
  manager_->AddAccepted(address, ntohs(peer.sin_port), accepted);
  return true;
}

void CSrvSocket::Refuse(SOCKET accepted, const WCHAR* log_format) {
  closesocket(accepted);
  // The first refusal and every 1000th after it are logged.
  const uint64_t refused = refused_connections_.fetch_add(1) + 1;
  if (refused % 1000 == 1 && config_ != nullptr) {
    config_->Log(2, log_format, static_cast<int>(std::min<uint64_t>(refused, INT32_MAX)));
  }
}

DWORD CSrvSocket::DispatchThread() {
  CSipPacket* item = queue_.Pop(INFINITE);
  while (running_.load()) {
    if (item != nullptr) {
      if (decode_ != nullptr) {
        SipSetDatagramSource(core_, item->GetSourceHost(), item->GetSourcePort());
        decode_(item->GetConnection(), item->GetBytes(), item->GetLength());
        SipSetDatagramSource(core_, std::string(), 0);
      }
      CSipPacketQueue::DeleteItem(item);
    }
    item = queue_.Pop(INFINITE);
  }
  CSipPacketQueue::DeleteItem(item);
  return 0;
}
