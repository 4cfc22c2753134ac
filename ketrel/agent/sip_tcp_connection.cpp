// CSipTcpConnection: a connect that never waits, blocks queued for the manager's
// thread, and resumable reading of whole messages.
#include "ketrel/agent/sip_tcp_connection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "ketrel/agent/sip_tcp_conn_manager.h"
#include "ketrel/agent/srv_socket.h"
#include "ketrel/message/header_block.h"
#include "ketrel/message/sip_message.h"
#include "ketrel/support/convert.h"
#include "ketrel/support/ip_util.h"
#include "ketrel/support/wire_text.h"
#include "platform/base/errors.h"
#include "platform/base/time.h"
#include "platform/net/resolver.h"
#include "platform/net/winsock.h"

namespace {

using ManagerLock = ScopedManagerLock;

// Carries whole SIP messages over one TCP stream without waiting for the peer in its queued path.
// Send connects if needed, queues text and body as one block and wakes the manager; FlushOne then
// settles the connect and writes blocks in order, while IsReadable and ReadMessage collect
// incoming bytes into message_ across calls. send_lock_ guards the socket's writes, its closing
// and the block under way; the reading fields have no lock here. Locks are taken in the order
// connect, manager, send.
class SectionLock {
 public:
  explicit SectionLock(CRITICAL_SECTION* section) : section_(section) {
    EnterCriticalSection(section_);
  }
  ~SectionLock() { LeaveCriticalSection(section_); }
  SectionLock(const SectionLock&) = delete;
  SectionLock& operator=(const SectionLock&) = delete;

 private:
  CRITICAL_SECTION* section_;
};

}  // namespace

CSipTcpConnection::CSipTcpConnection(CSipTcpConnManager* manager, const WCHAR* remote_address,
                                     int remote_port, SOCKET socket)
    : CSipConnection(SIP_TRANSPORT_TCP, manager, remote_address, remote_port),
      recv_buffer_(new char[kRecvBufferSize]) {
  InitializeCriticalSection(&send_lock_);
  InitializeCriticalSection(&connect_lock_);
  recv_buffer_[0] = 0;
  socket_.store(socket);
  NoteActivity();
  local_port_ = socket != INVALID_SOCKET ? GetLocalPort(socket) : 0;
}

CSipTcpConnection::~CSipTcpConnection() {
  // Close comes first because it takes send_lock_ and may still send. The locks are deleted last,
  // when no other thread may be using the object.
  Close();
  send_queue_.Clear();
  DropPendingLocked();
  delete[] recv_buffer_;
  DeleteCriticalSection(&connect_lock_);
  DeleteCriticalSection(&send_lock_);
}

int CSipTcpConnection::GetLocalPort(SOCKET socket) {
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

// --- Sending -------------------------------------------------------------------------

void CSipTcpConnection::QueueBlock(std::string& block, const char* body, int body_length) {
  // Text and body go into one packet so that no other sender's block can land between them in the
  // stream.
  if (body != nullptr && body_length > 0) block.append(body, static_cast<size_t>(body_length));
  if (block.size() > static_cast<size_t>(INT_MAX)) return;
  send_queue_.Push(new CSipPacket(block.data(), static_cast<int>(block.size()), nullptr));
  if (manager_ != nullptr) manager_->Wake();
}

bool CSipTcpConnection::Send(const WCHAR* text, const char* body, int body_length) {
  std::string encoded;
  if (text != nullptr) encoded = ketrel::TextToWire(CString(text));
  // This test is only a shortcut without a lock. The one under send_lock_ decides, and holding
  // that lock until the block is queued keeps a concurrent Close from missing it.
  if (socket_.load() == INVALID_SOCKET && !Connect()) return false;
  ManagerLock manager(manager_);
  SectionLock lock(&send_lock_);
  if (socket_.load() == INVALID_SOCKET) return false;  // closed meanwhile
  QueueBlock(encoded, body, body_length);
  return true;
}

bool CSipTcpConnection::Connect() {
  if (socket_.load() != INVALID_SOCKET) return true;
  SectionLock connecting(&connect_lock_);
  // A thread that waited for connect_lock_ may find the socket already opened by the holder;
  // connecting again would overwrite and leak it.
  if (socket_.load() != INVALID_SOCKET) return true;
  bool in_progress = false;
  CSrvSocket* owner = manager_ != nullptr ? manager_->GetOwner() : nullptr;
  const uint32_t source = owner != nullptr ? owner->GetSourceAddress() : 0;
  SOCKET s = StartConnect(remote_address_, remote_port_, source, in_progress);
  if (s == INVALID_SOCKET) {
    last_error_.store(static_cast<int>(GetLastError()));
    return false;
  }
  NoteActivity();
  ManagerLock manager(manager_);
  SectionLock lock(&send_lock_);
  // connecting_ is set before socket_, so a reader without the lock that sees the new socket also
  // sees that its connect is under way.
  connecting_.store(in_progress);
  socket_.store(s);
  if (manager_ != nullptr) manager_->Wake();
  return true;
}

SOCKET CSipTcpConnection::StartConnect(const WCHAR* host, int port, uint32_t source_address,
                                       bool& in_progress) {
  in_progress = false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  CW2A narrow(host);
  const char* host_text = host != nullptr ? static_cast<const char*>(narrow) : nullptr;
  // A name may wait for the resolver; a dotted address never does.
  if (port < 0 || port > 65535 || host_text == nullptr ||
      !platform::ResolveIPv4(host_text, &address.sin_addr)) {
    WSASetLastError(WSAEINVAL);
    SetLastError(WSAEINVAL);
    return INVALID_SOCKET;
  }
  SOCKET s = ketrel::BoundSocket(true, source_address, 0);
  if (s == INVALID_SOCKET) return INVALID_SOCKET;
  int error = 0;
  if (CIPv6Util::setBlocking(s, false) != 0) {
    error = WSAGetLastError();
  } else if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (errno == EINPROGRESS) {
      // A peer on a loopback address answers at once (a refusal too), unless
      // the host is busy: its outcome is waited for a moment, no longer.
      const bool loopback = (ntohl(address.sin_addr.s_addr) >> 24) == 127;
      error = ConnectOutcome(s, loopback ? kLoopbackConnectWaitMs : 0);
      in_progress = error < 0;
      if (in_progress) error = 0;
    } else {
      error = platform::WsaErrorFromErrno(errno);
    }
  }
  if (error != 0) {
    closesocket(s);
    WSASetLastError(error);
    SetLastError(static_cast<DWORD>(error));
    return INVALID_SOCKET;
  }
  return s;
}

int CSipTcpConnection::ConnectOutcome(SOCKET s, int wait_ms) {
  pollfd state{};
  state.fd = s;
  state.events = POLLOUT;
  const int ready = poll(&state, 1, wait_ms);
  // An interrupted poll says nothing about the connect, so it counts as under way and is asked
  // again later.
  if (ready == 0 || (ready < 0 && errno == EINTR)) return -1;
  if (ready < 0) return platform::WsaErrorFromErrno(errno);
  int error = 0;
  socklen_t length = sizeof(error);
  // A finished connect makes the socket writable whether it worked or not; SO_ERROR tells which,
  // and reading it clears it.
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  // A hang-up without a recorded error must not pass for success, so it is reported as a refusal.
  if (error == 0 && (state.revents & (POLLERR | POLLHUP)) != 0) error = ECONNREFUSED;
  return error == 0 ? 0 : platform::WsaErrorFromErrno(error);
}

bool CSipTcpConnection::SettleConnectLocked() {
  SOCKET s = socket_.load();
  if (!connecting_.load()) return s != INVALID_SOCKET;
  if (s == INVALID_SOCKET) {
    connecting_.store(false);
    return false;
  }
  const int outcome = ConnectOutcome(s);
  if (outcome < 0) return false;
  connecting_.store(false);
  if (outcome == 0) {
    NoteActivity();
    return true;
  }
  last_error_.store(outcome);
  connect_failed_.store(true);
  // The socket becomes INVALID_SOCKET below, and a later Send would connect afresh; emptying the
  // queue keeps old blocks off that new stream.
  DropPendingLocked();
  send_queue_.Clear();
  CloseLocked();
  return false;
}

bool CSipTcpConnection::SendBounded(SOCKET s, const char* bytes, int length, DWORD timeout_ms,
                                    int& error) {
  error = 0;
  // Length 0 counts as sent, a negative length as failed. That failure and a null pointer leave
  // error at 0, by which SendAll tells a bad argument from a broken socket and keeps the
  // connection open.
  if (length < 1) return length == 0;
  if (bytes == nullptr) return false;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int done = 0;
  while (done < length) {
    // MSG_DONTWAIT keeps even a blocking socket from waiting here, and MSG_NOSIGNAL turns a broken
    // connection into an error instead of a SIGPIPE.
    ssize_t n = send(s, bytes + done, static_cast<size_t>(length - done),
                     MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      done += static_cast<int>(n);
      continue;
    }
    error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK && error != WSAENOBUFS && error != WSAEINTR) return false;
    // The deadline is checked only when the socket takes nothing, and progress does not extend it:
    // it covers the whole call, unlike FlushOne's stall limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      error = WSAETIMEDOUT;
      return false;
    }
    pollfd wanted{};
    wanted.fd = s;
    wanted.events = POLLOUT;
    // Waits in slices of at most 100 ms and not past the deadline: with 30 ms left it waits 30.
    // The result is ignored because the next send and the deadline test decide.
    poll(&wanted, 1, static_cast<int>(std::min<long long>(left.count(), kRetryWaitMs * 10)));
  }
  return true;
}

bool CSipTcpConnection::SendAll(const char* bytes, int length) {
  SectionLock lock(&send_lock_);
  SOCKET s = socket_.load();
  if (s == INVALID_SOCKET) return false;
  int error = 0;
  if (SendBounded(s, bytes, length, send_timeout_ms_.load(), error)) {
    if (length > 0) NoteActivity();
    return true;
  }
  if (error == 0) return false;
  last_error_.store(error);
  CloseLocked();
  SetLastError(static_cast<DWORD>(error));
  return false;
}

void CSipTcpConnection::DropPendingLocked() {
  if (pending_ != nullptr) CSipPacketQueue::DeleteItem(pending_);
  pending_ = nullptr;
  pending_done_ = 0;
}

bool CSipTcpConnection::IsSendBlocked() {
  SectionLock lock(&send_lock_);
  return pending_ != nullptr;
}

bool CSipTcpConnection::FlushOne() {
  SectionLock lock(&send_lock_);
  // Blocks wait for a connect under way; a failed one drops them.
  if (connecting_.load() && !SettleConnectLocked()) return false;
  // A block left from an earlier pass goes on from pending_done_ before a new one is popped, so
  // blocks keep their order in the stream.
  if (pending_ == nullptr) {
    pending_ = send_queue_.Pop(0);
    if (pending_ == nullptr) return false;
    pending_done_ = 0;
    pending_since_ = GetTickCount();
  }
  SOCKET s = socket_.load();
  if (s == INVALID_SOCKET) {
    DropPendingLocked();
    return true;
  }
  const int length = pending_->GetLength();
  while (pending_done_ < length) {
    ssize_t n = send(s, pending_->GetBytes() + pending_done_,
                     static_cast<size_t>(length - pending_done_), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      pending_done_ += static_cast<int>(n);
      // Progress restarts the stall clock, so a large block to a slow peer may take longer than
      // the time-out in all.
      pending_since_ = GetTickCount();
      NoteActivity();
      continue;
    }
    int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK || error == WSAENOBUFS || error == WSAEINTR) {
      DWORD now = GetTickCount();
      DWORD stalled = now >= pending_since_ ? now - pending_since_ : pending_since_ - now;
      // With the default 5000 ms, a stall of 5000 still waits and 5001 closes. Returning true
      // keeps the unsent rest in pending_.
      if (stalled <= send_timeout_ms_.load()) return true;  // goes on in a later pass
      error = WSAETIMEDOUT;
    }
    last_error_.store(error);
    DropPendingLocked();
    send_queue_.Clear();
    CloseLocked();
    return true;
  }
  DropPendingLocked();
  return true;
}

int CSipTcpConnection::LastError() { return last_error_.load(); }

void CSipTcpConnection::Shutdown() {
  SectionLock lock(&send_lock_);
  SOCKET s = socket_.load();
  if (s != INVALID_SOCKET) shutdown(s, SD_BOTH);
}

void CSipTcpConnection::Close() {
  SectionLock lock(&send_lock_);
  // Answers queued just before the last use went (an automatic answer on a
  // request that opened no transaction) still leave, as far as the socket
  // takes them without waiting.
  SOCKET s = socket_.load();
  if (pending_ != nullptr) {
    // The tail of the block under way must leave before the queued blocks, or the peer would see
    // one message cut into by another.
    int done = pending_done_;
    while (s != INVALID_SOCKET && done < pending_->GetLength()) {
      ssize_t n = send(s, pending_->GetBytes() + done,
                       static_cast<size_t>(pending_->GetLength() - done),
                       MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n <= 0) {
        // Only the local copy is cleared: later loops send nothing, since bytes after a cut block
        // would break the peer's framing, while CloseLocked still closes socket_.
        s = INVALID_SOCKET;
        break;
      }
      done += static_cast<int>(n);
    }
    DropPendingLocked();
  }
  // Runs even without a socket, because each popped block must be freed.
  while (CSipPacket* block = send_queue_.Pop(0)) {
    int done = 0;
    while (s != INVALID_SOCKET && done < block->GetLength()) {
      ssize_t n = send(s, block->GetBytes() + done, static_cast<size_t>(block->GetLength() - done),
                       MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n <= 0) {
        s = INVALID_SOCKET;  // the rest is dropped
        break;
      }
      done += static_cast<int>(n);
    }
    CSipPacketQueue::DeleteItem(block);
  }
  CloseLocked();
}

void CSipTcpConnection::NoteActivity() { activity_tick_.store(GetTickCount()); }

bool CSipTcpConnection::IsOpenIdle(DWORD now) const {
  if (use_count_.load() >= 1 || socket_.load() == INVALID_SOCKET) return false;
  DWORD last = activity_tick_.load();
  // now may be taken just before another thread notes activity. With now 1000 and last 1005 this
  // gives 5, where a plain unsigned subtraction would give a huge value and call the connection
  // idle.
  DWORD elapsed = now >= last ? now - last : last - now;
  return elapsed > kOpenIdleMs;
}

void CSipTcpConnection::CloseLocked() {
  connecting_.store(false);
  // The exchange lets one caller take the socket. A repeated close finds INVALID_SOCKET and
  // returns, so the socket is closed once and the manager told once.
  SOCKET s = socket_.exchange(INVALID_SOCKET);
  if (s == INVALID_SOCKET) return;
  shutdown(s, SD_SEND);
  closesocket(s);
  if (accepted_.load() && manager_ != nullptr) manager_->NoteAcceptedClosed();
}

// --- Reading -------------------------------------------------------------------------

bool CSipTcpConnection::IsReadable() {
  SOCKET s = socket_.load();
  if (s == INVALID_SOCKET || read_end_ < 0 || connecting_.load()) return false;
  if (Buffered() >= kReadableBuffered) return true;
  u_long waiting = 0;
  if (ioctlsocket(s, FIONREAD, &waiting) != 0) {
    int error = WSAGetLastError();
    last_error_.store(error);
    if (error == WSAEFAULT || error == WSAENOTSOCK || error == WSAENETDOWN ||
        error == WSANOTINITIALISED) {
      Close();
    }
    return false;
  }
  // With 7 bytes waiting the last line decides: false between messages, true inside one. With 10
  // it is true either way.
  if (waiting >= static_cast<u_long>(kReadableWaiting)) return true;
  if (waiting == 0) {
    // Readable with nothing waiting: the peer closed (or the socket failed), and
    // the read reports it.
    pollfd state{};
    state.fd = s;
    state.events = POLLIN | POLLRDHUP;
    if (poll(&state, 1, 0) == 1 && (state.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) != 0) {
      return true;
    }
    return false;
  }
  // The tail of a message may be shorter than the threshold: a message under way
  // goes on with whatever arrives.
  return InMessage() && waiting > 0;
}

int CSipTcpConnection::FillBuffer(bool no_wait, int max_length) {
  // The socket is read only when read_end_ is 0. A caller that has used up the buffer must zero
  // both positions first, or it gets 0, which looks like a closed peer.
  if (read_end_ != 0) return read_end_ - read_pos_;
  int limit = max_length < kRecvBufferSize - 1 ? max_length : kRecvBufferSize - 1;
  if (limit < 1) return 0;
  for (;;) {
    SOCKET s = socket_.load();
    if (s == INVALID_SOCKET) {
      last_error_.store(WSAENOTSOCK);
      return -1;
    }
    ssize_t n = recv(s, recv_buffer_, static_cast<size_t>(limit), 0);
    if (n == 0) {
      last_error_.store(0);
      return 0;
    }
    if (n > 0) {
      NoteActivity();
      read_pos_ = 0;
      read_end_ = static_cast<int>(n);
      recv_buffer_[read_end_] = 0;
      return read_end_ - read_pos_;
    }
    int error = WSAGetLastError();
    last_error_.store(error);
    if (error == WSAEWOULDBLOCK) {
      if (no_wait) return -1;
      Sleep(kRetryWaitMs);
      continue;
    }
    if (error == WSANOTINITIALISED) Close();
    return -1;
  }
}

int CSipTcpConnection::GetContentLength(const char* header) {
  return header == nullptr ? 0 : GetContentLength(header, strlen(header));
}

int CSipTcpConnection::GetContentLength(const char* header, size_t length) {
  if (header == nullptr) return 0;
  long long value = 0;
  // The widest number the message's reader takes, so that a larger one is
  // told from one that is no number.
  constexpr long long kWidest = 999999999999999999LL;
  if (CSipMessage::ReadContentLength(header, length, kWidest, &value) !=
      CSipMessage::BodyLength::kAnnounced) {
    return 0;
  }
  // 1048576 is the largest length accepted; 1048577 gives -1, which FinishHeader turns into a
  // refusal.
  return value > kMaxBodyLength ? -1 : static_cast<int>(value);
}

// Leaves read_pos_ and read_end_ alone, so buffered bytes of the next message survive.
void CSipTcpConnection::ResetMessage() {
  message_.clear();
  header_done_ = false;
  line_start_ = 0;
  started_ = false;
  seen_byte_ = false;
  body_remaining_ = 0;
}

bool CSipTcpConnection::FinishHeader() {
  header_done_ = true;
  int length = GetContentLength(message_.data(), message_.size());
  if (length < 0) return false;
  body_remaining_ = length;
  return true;
}

CSipTcpConnection::ReadResult CSipTcpConnection::ReadMessage(std::string& out, int& length) {
  if (read_end_ < 0) return ReadResult::kPending;
  for (;;) {
    if (Buffered() <= 0) {
      read_pos_ = 0;
      read_end_ = 0;
      int count = FillBuffer(true, kRecvBufferSize - 1);
      if (count == 0) {
        ResetMessage();
        return ReadResult::kClosed;
      }
      if (count < 0) {
        return last_error_.load() == WSAEWOULDBLOCK ? ReadResult::kPending : ReadResult::kError;
      }
    }
    bool complete = false;
    while (read_pos_ < read_end_ && !complete) {
      char c = recv_buffer_[read_pos_++];
      if (!header_done_) {
        if (!seen_byte_) {
          if (c == '\r' || c == '\n') continue;
          seen_byte_ = true;
          // A whole message was handed on with its buffer: room for the next.
          if (message_.capacity() < kMessageRoom) message_.reserve(kMessageRoom);
        }
        message_.push_back(c);
        if (c == '\n') {
          // The line just ended, read as the message parser reads it.
          const char* line_position = message_.data() + line_start_;
          const std::string_view line =
              ketrel_message::NextLine(line_position, message_.data() + message_.size());
          line_start_ = message_.size();
          if (!started_) {
            // Lines before the start line that the parser skips are dropped.
            if (ketrel_message::IsSkippedBeforeStart(line)) ResetMessage();
            // A skipped line left message_ empty, so started_ stays false and the next line is
            // tried as the start line. Only lines after a kept one can end the header block.
            started_ = !message_.empty();
          } else if (ketrel_message::EndsHeaderBlock(line)) {
            // The refused body is not read past, so the next message's start is unknown and the
            // connection must close.
            if (!FinishHeader()) {
              last_error_.store(WSAEMSGSIZE);
              ResetMessage();
              Close();
              return ReadResult::kError;
            }
            complete = body_remaining_ == 0;
            // Skips the size limit below: a header ending exactly at byte 65536 is accepted, one
            // still open at that size is refused.
            continue;
          }
        }
        if (message_.size() >= static_cast<size_t>(kMaxHeaderBlock)) {
          // No way to find the next message in the stream after a cut header.
          last_error_.store(WSAEMSGSIZE);
          ResetMessage();
          Close();
          return ReadResult::kError;
        }
      } else {
        message_.push_back(c);
        // With a Content-Length of 3 this counts 2, 1, 0 and completes on the third body byte. A
        // length of 0 never gets here, as it completed with the header.
        complete = --body_remaining_ == 0;
      }
    }
    if (read_pos_ >= read_end_) {
      read_pos_ = 0;
      read_end_ = 0;
    }
    if (complete) {
      // Swapping avoids a copy; message_ receives the caller's old string, which ResetMessage then
      // clears.
      out.swap(message_);
      length = static_cast<int>(out.size());
      ResetMessage();
      return ReadResult::kMessage;
    }
  }
}
