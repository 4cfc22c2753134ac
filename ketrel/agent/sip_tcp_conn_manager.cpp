// CSipTcpConnManager: the connection registry and its polling thread.
#include "ketrel/agent/sip_tcp_conn_manager.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ketrel/agent/sip_config_interface.h"
#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/sip_packet.h"
#include "ketrel/agent/sip_tcp_connection.h"
#include "ketrel/agent/srv_socket.h"
#include "ketrel/support/str_ansi.h"
#include "platform/base/handles.h"
#include "platform/base/threads.h"
#include "platform/base/time.h"
#include "platform/net/winsock.h"

namespace {

// Holds the registered connections and runs one thread that serves the stream ones. In a pass the
// thread takes the lock, sends queued blocks, reads whole messages and builds the list of
// descriptors to wait for, then polls with the lock released. A message goes to the owner's packet
// queue, unless it starts with the extension's method, in which case its connection is handed to
// the extension handler. Other threads add connections under the same lock and write to the wake
// descriptor to interrupt the poll. Closed or idle connections stay registered until the periodic
// sweep deletes them.
constexpr char kKavuneMethod[] = "KAVUNE";

}  // namespace

CSipTcpConnManager::CSipTcpConnManager(CSrvSocket* owner) : connections_(100), owner_(owner) {
  InitializeCriticalSection(&lock_);
  stop_event_ = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // Non-blocking, so neither Wake nor the thread's read can hang on it. Should the creation fail,
  // poll ignores the negative descriptor and the thread notices changes only through a socket or
  // its time-out.
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CSipTcpConnManager::~CSipTcpConnManager() {
  // The order matters: the thread and the workers use connections, the lock and the wake
  // descriptor, so both must have ended before any of these goes away.
  StopThread();
  workers_.Stop();
  RemoveAll();
  CloseHandle(stop_event_);
  if (wake_fd_ >= 0) close(wake_fd_);
  DeleteCriticalSection(&lock_);
}

void CSipTcpConnManager::Wake() {
  if (wake_fd_ < 0) return;
  const uint64_t one = 1;
  // A full counter already wakes the thread.
  [[maybe_unused]] ssize_t written = write(wake_fd_, &one, sizeof(one));
}

ISipConfig* CSipTcpConnManager::GetConfig() {
  return owner_ != nullptr ? owner_->GetConfig() : nullptr;
}

bool CSipTcpConnManager::StartThread() {
  if (thread_ != nullptr) return true;
  // Cleared before the thread is created; after an earlier StopThread the new thread would
  // otherwise leave its loop at once.
  stop_.store(false);
  ResetEvent(stop_event_);
  thread_ = CreateThread(nullptr, 0, &CSipTcpConnManager::ThreadEntry, this, 0, nullptr);
  running_.store(thread_ != nullptr);
  return thread_ != nullptr;
}

bool CSipTcpConnManager::StopThread() {
  if (thread_ == nullptr) return false;
  HANDLE thread = thread_;
  thread_ = nullptr;
  // Set before Wake, so the thread finds it when poll returns. The caller must not hold Lock():
  // the thread may need it to finish its pass, and the wait below has no time-out.
  stop_.store(true);
  SetEvent(stop_event_);
  Wake();
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  running_.store(false);
  return true;
}

bool CSipTcpConnManager::IsThreadRunning() { return running_.load(); }

void CSipTcpConnManager::Register(CSipConnection* connection) {
  if (connection == nullptr) return;
  Lock();
  if (connection->IsUdp()) {
    // A datagram connection registered this way is not entered in udp_by_peer_, so AcquireUdp does
    // not hand it out.
    if (udp_connections_.insert(connection).second) connection->SetRegistered();
  } else {
    void* existing = nullptr;
    if (!connections_.Lookup(connection, existing)) {
      connection->SetRegistered();
      connections_.SetAt(connection, connection);
    }
  }
  Unlock();
  Wake();
}

namespace {

// "host port": a host never holds a blank.
std::u16string PeerKey(const CString& host, int port) {
  // The blank keeps host and port apart: without it, host "a1" with port 2 and host "a" with port
  // 12 would both give "a12". The host is taken as written, so unlike AcquireTcp this key
  // distinguishes upper and lower case.
  std::u16string key = host.str();
  key += u' ';
  for (const char digit : std::to_string(port)) key += static_cast<char16_t>(digit);
  return key;
}

}  // namespace

CSipUdpConnection* CSipTcpConnManager::AcquireUdp(const CString& host, int port) {
  Lock();
  const std::u16string key = PeerKey(host, port);
  CSipUdpConnection* connection = nullptr;
  auto found = udp_by_peer_.find(key);
  if (found != udp_by_peer_.end()) {
    connection = found->second;
  } else {
    connection = new CSipUdpConnection(this, host, port);
    connection->SetRegistered();
    udp_connections_.insert(connection);
    udp_by_peer_.emplace(key, connection);
  }
  // The use is added before the lock is released, so no sweep can run between finding the
  // connection and marking it used.
  connection->AddUse();
  Unlock();
  return connection;
}

CSipTcpConnection* CSipTcpConnManager::AcquireTcp(const CString& host, int port) {
  Lock();
  CSipTcpConnection* connection = nullptr;
  POSITION position = connections_.GetStartPosition();
  while (position != nullptr && connection == nullptr) {
    void* key = nullptr;
    void* value = nullptr;
    connections_.GetNextAssoc(position, key, value);
    auto* candidate = static_cast<CSipTcpConnection*>(value);
    // The map holds no null; said here, g++ no longer sees a load through one.
    if (candidate == nullptr) continue;
    // A closed connection waits for the sweep and a detached one belongs to the extension, so
    // neither is shared. A new connection has no socket either, so a second call for the same peer
    // before that socket opens makes another connection.
    if (candidate->GetSocket() != INVALID_SOCKET && !candidate->IsDetached() &&
        candidate->GetRemotePort() == port &&
        candidate->GetRemoteAddress().CompareNoCase(host) == 0) {
      connection = candidate;
    }
  }
  if (connection == nullptr) {
    connection = new CSipTcpConnection(this, host, port, INVALID_SOCKET);
    connection->SetRegistered();
    connections_.SetAt(connection, connection);
  }
  connection->AddUse();
  Unlock();
  return connection;
}

CSipTcpConnection* CSipTcpConnManager::AddAccepted(const WCHAR* address, int port,
                                                   SOCKET socket) {
  Lock();
  auto* connection = new CSipTcpConnection(this, address, port, socket);
  // Counted before the connection is marked as accepted, so its closing cannot subtract from the
  // count before it was added.
  open_accepted_.fetch_add(1);
  connection->SetAccepted();
  connection->SetRegistered();
  connections_.SetAt(connection, connection);
  Unlock();
  // A poll already waiting does not include the new socket; without the wake its input could lie
  // unread until the time-out, up to 32050 ms.
  Wake();
  return connection;
}

void CSipTcpConnManager::RemoveAll() {
  Lock();
  // The pointers are gathered and the containers emptied before the first delete, so no container
  // refers to a deleted connection. Uses are not checked, so whoever holds a connection must have
  // finished with it.
  std::vector<CSipConnection*> all(udp_connections_.begin(), udp_connections_.end());
  udp_connections_.clear();
  udp_by_peer_.clear();
  POSITION position = connections_.GetStartPosition();
  while (position != nullptr) {
    void* key = nullptr;
    void* value = nullptr;
    connections_.GetNextAssoc(position, key, value);
    all.push_back(static_cast<CSipConnection*>(value));
  }
  connections_.RemoveAll();
  for (CSipConnection* connection : all) delete connection;
  Unlock();
}

int CSipTcpConnManager::GetConnectionCount() {
  Lock();
  int count = static_cast<int>(connections_.GetCount() + udp_connections_.size());
  Unlock();
  return count;
}

bool CSipTcpConnManager::Contains(CSipConnection* connection) {
  Lock();
  void* value = nullptr;
  // Only the address is looked up and the connection is not dereferenced. The answer may be out of
  // date as soon as the lock is released.
  bool found = connections_.Lookup(connection, value) != FALSE ||
               udp_connections_.count(connection) != 0;
  Unlock();
  return found;
}

template <typename Visit>
void CSipTcpConnManager::ForEachStreamLocked(const Visit& visit) {
  POSITION position = connections_.GetStartPosition();
  while (position != nullptr) {
    void* key = nullptr;
    void* value = nullptr;
    connections_.GetNextAssoc(position, key, value);
    auto* connection = static_cast<CSipConnection*>(value);
    if (!connection->IsUdp()) visit(static_cast<CSipTcpConnection*>(connection));
  }
}

void CSipTcpConnManager::FlushAll() {
  ForEachStreamLocked([](CSipTcpConnection* tcp) {
    // As many blocks as the socket takes now; a blocked one goes on next pass.
    for (int i = 0; i < kFlushBlocksPerPass && tcp->FlushOne() && !tcp->IsSendBlocked(); ++i) {
    }
  });
}

bool CSipTcpConnManager::RecvMessages(std::string& buffer,
                                      const std::unordered_set<SOCKET>& ready) {
  bool more = false;
  ForEachStreamLocked([&](CSipTcpConnection* tcp) {
    // Bytes the readable test leaves alone (a keep-alive, a short start) are
    // read once poll reports them, or poll would report them again at once.
    if (!tcp->IsReadable() && (ready.count(tcp->GetSocket()) == 0 || tcp->IsDetached())) return;
    for (int turn = 0; turn < kMessagesPerTurn; ++turn) {
      if (!ReadOneMessage(tcp, buffer)) break;
      // Set when the full turn was used, without knowing whether anything is left. A connection
      // with exactly 256 messages therefore costs one extra pass that does not wait.
      if (turn + 1 == kMessagesPerTurn) more = true;
    }
  });
  return more;
}

bool CSipTcpConnManager::ReadOneMessage(CSipTcpConnection* tcp, std::string& buffer) {
  // The previous message may have been moved out of this string, which leaves its content
  // unspecified, so it is cleared before reuse.
  buffer.clear();
  int length = 0;
  CSipTcpConnection::ReadResult result = tcp->ReadMessage(buffer, length);
  if (result == CSipTcpConnection::ReadResult::kPending) return false;
  if (result != CSipTcpConnection::ReadResult::kMessage) {
    int error = tcp->LastError();
    int socket = static_cast<int>(tcp->GetSocket());
    if (error == WSANOTINITIALISED) {
      Log(1,
          u"RecvMessages:RecvHeader[S:%d]: Error Receiving [WSANOTINITIALISED]. Destroy "
          u"Socket !!",
          socket, 0);
    } else {
      Log(3, u"RecvMessages:RecvHeader[S:%d]: Receiving Failed[%d].", socket, error);
    }
    // The peer closed or the stream cannot go on: the socket closes now, and
    // the sweep deletes the connection once no one uses it.
    tcp->Close();
    return false;
  }

  // The length is tested first, so that a shorter text is not compared beyond its end.
  if (length >= 6 && strncmp(buffer.data(), kKavuneMethod, 6) == 0) {
    // Never a message for the core: the extension takes the connection.
    tcp->DetachFromManager();
    tcp->AddUse();
    // Loaded once, because another thread may replace the handler between the test and the call.
    KavuneMessageHandler handler = kavune_handler_.load();
    if (handler != nullptr) {
      handler(this, tcp, buffer.data(), length);
    } else {
      Log(2, u"RecvMessages: extension request without a handler dropped [S:%d]",
          static_cast<int>(tcp->GetSocket()), 0);
      tcp->Release();
    }
    return false;
  }
  // The message's bytes go into the queue without a copy.
  buffer.resize(static_cast<size_t>(length));
  // The packet is handed to the owner and not deleted here. Without an owner the message is
  // dropped, but it still counts as read.
  if (owner_ != nullptr) owner_->QueuePacket(new CSipPacket(std::move(buffer), tcp));
  return true;
}

void CSipTcpConnManager::Sweep() {
  DWORD now = GetTickCount();
  // The candidates are gathered first and removed afterwards, so the map does not change during
  // the walk. The caller must hold the lock.
  std::vector<CSipConnection*> idle;
  POSITION position = connections_.GetStartPosition();
  while (position != nullptr) {
    void* key = nullptr;
    void* value = nullptr;
    connections_.GetNextAssoc(position, key, value);
    auto* connection = static_cast<CSipConnection*>(value);
    if (connection->IsIdle(now)) {
      idle.push_back(connection);
    } else if (!connection->IsUdp() &&
               static_cast<CSipTcpConnection*>(connection)->IsOpenIdle(now)) {
      // Open, unused and silent: a peer that never finished a message or never
      // closed. No one holds a use, so it can go at once.
      Log(3, u"Sweep: idle connection closed [S:%d]",
          static_cast<int>(connection->GetSocket()), 0);
      idle.push_back(connection);
    }
  }
  for (auto it = idle.rbegin(); it != idle.rend(); ++it) {
    connections_.RemoveKey(*it);
    delete *it;
  }
  for (auto it = udp_connections_.begin(); it != udp_connections_.end();) {
    CSipConnection* connection = *it;
    if (!connection->IsIdle(now)) {
      ++it;
      continue;
    }
    auto shared = udp_by_peer_.find(
        PeerKey(connection->GetRemoteAddress(), connection->GetRemotePort()));
    // Several datagram connections can have the same peer, as Register takes them without a peer
    // entry. The entry goes only if it points to this connection; otherwise it would be lost for
    // one still in use. The key is built from the connection, so this must precede the delete.
    if (shared != udp_by_peer_.end() && shared->second == connection) udp_by_peer_.erase(shared);
    it = udp_connections_.erase(it);
    delete connection;
  }
}

DWORD CSipTcpConnManager::ThreadEntry(LPVOID self) {
  return static_cast<CSipTcpConnManager*>(self)->ThreadProc();
}

DWORD CSipTcpConnManager::ThreadProc() {
  std::string buffer;
  std::vector<pollfd> polled;
  std::unordered_set<SOCKET> ready;
  DWORD last_sweep = GetTickCount();
  while (!stop_.load()) {
    Lock();
    FlushAll();
    // `ready` holds the sockets reported by the previous poll; it is used up here and cleared
    // before the next one.
    const bool more = RecvMessages(buffer, ready);
    // What to wait for: every open stream socket's input, room in a socket that
    // holds a block back, and the wake descriptor.
    // A connect under way is waited for through its socket's room too.
    polled.clear();
    // The wake descriptor is always at index 0, and the loop over the results relies on that by
    // starting at 1. Its counter keeps a wake that arrives before poll begins, so none is lost in
    // between.
    polled.push_back(pollfd{wake_fd_, POLLIN, 0});
    bool send_blocked = false;
    ForEachStreamLocked([&](CSipTcpConnection* tcp) {
      const SOCKET s = tcp->GetSocket();
      if (s == INVALID_SOCKET) return;
      // A detached connection's input is read elsewhere; asking for it here would make poll return
      // again and again for data this thread leaves alone.
      short events = tcp->IsDetached() ? 0 : POLLIN;
      const bool blocked = tcp->IsSendBlocked();
      send_blocked = send_blocked || blocked;
      // Room is asked for only when something waits for it, since an idle socket is nearly always
      // writable and would keep poll from sleeping.
      if (tcp->QueuedBlocks() > 0 || blocked || tcp->IsConnecting()) events |= POLLOUT;
      if (events != 0) polled.push_back(pollfd{static_cast<int>(s), events, 0});
    });
    // Released before the wait, so other threads can register and acquire connections while this
    // one sleeps.
    Unlock();
    ready.clear();
    if (stop_.load()) break;
    const DWORD since_sweep = GetTickCount() - last_sweep;
    // If 12050 ms have passed since the last sweep, the wait is 32050 - 12050 = 20000 ms. The
    // unsigned difference stays right when the tick count wraps, and testing for an overdue sweep
    // first keeps the subtraction from going below zero.
    int timeout = more ? 0 : static_cast<int>(since_sweep >= kSweepMs ? 0 : kSweepMs - since_sweep);
    // A send still blocked by a full socket is checked against its time-out.
    if (send_blocked) timeout = std::min<int>(timeout, kPassMs);
    const int count = poll(polled.data(), polled.size(), timeout);
    if (stop_.load()) break;
    if (count > 0) {
      if (polled[0].revents != 0) {
        uint64_t drained = 0;
        // One read returns the whole counter and resets it, so three wakes lead to a single pass.
        // Left unread, it would make every later poll return at once.
        [[maybe_unused]] ssize_t n = read(wake_fd_, &drained, sizeof(drained));
      }
      for (size_t i = 1; i < polled.size(); ++i) {
        // A hang-up or error counts as readable, so the next pass reads the connection, sees the
        // failure and closes it. Room to send is not recorded, because FlushAll tries each stream
        // connection anyway. A descriptor closed during the wait reports POLLNVAL, which is left
        // out.
        if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) ready.insert(polled[i].fd);
      }
    }
    // Checked after each poll and not only after a time-out, so steady traffic cannot put the
    // sweep off.
    if (GetTickCount() - last_sweep >= kSweepMs) {
      Lock();
      Sweep();
      Unlock();
      last_sweep = GetTickCount();
    }
  }
  return 0;
}

void CSipTcpConnManager::Log(int level, const WCHAR* format, int a, int b) {
  ISipConfig* config = GetConfig();
  // Without settings the line is dropped.
  if (config != nullptr) config->Log(level, format, a, b);
}
