// CSipTcpConnection: a stream way to a peer, outgoing or accepted. The TCP
// manager's thread sends its queued blocks and reads whole SIP messages from it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/sip_packet.h"
#include "ketrel/support/str_ansi.h"
#include "platform/base/cstring.h"
#include "platform/base/sync.h"
#include "platform/base/types.h"

// Threads: Send from any thread; the reading and flushing operations run on the
// manager's thread under the manager's lock. A connection's connect lock makes
// concurrent first sends connect once (it comes before the manager's lock; a
// connect never waits for the peer, only a host name for the resolver); its
// send lock serialises the socket's writes and its Close (it comes after the
// manager's lock, and only queue and log-file locks are taken inside it). Nothing waits
// for the peer while holding the manager's lock or the send lock: queued blocks
// go out as far as the socket takes them, and a peer that takes nothing for
// the send time-out is dropped.
//
// Reading is resumable: a message whose header or body has not fully arrived is
// kept with the connection and completed in a later pass, so no pass waits for a
// slow peer.
class CSipTcpConnection : public CSipConnection {
 public:
  static constexpr int kRecvBufferSize = 16385;  // 16384 data bytes and a NUL
  static constexpr int kMaxHeaderBlock = 65536;  // header block limit
  static constexpr size_t kMessageRoom = 2048;  // reserved for each message read
  static constexpr int kMaxBodyLength = 1 << 20; // a longer Content-Length is refused
  static constexpr int kReadableBuffered = 20;   // readable with this much buffered
  static constexpr int kReadableWaiting = 10;    // or this much waiting in the socket
  static constexpr DWORD kRetryWaitMs = 10;      // wait on a busy socket
  static constexpr DWORD kSendTimeoutMs = 5000;  // a peer taking nothing this long is dropped
  // How long Connect waits for the outcome toward a loopback address, whose
  // peer answers at once unless the host is busy; other addresses: not at all.
  static constexpr int kLoopbackConnectWaitMs = 200;
  // An open connection that no one uses and whose peer sent and took nothing
  // this long is closed by the manager's sweep.
  static constexpr DWORD kOpenIdleMs = 32000;

  // Result of ReadMessage.
  enum class ReadResult {
    kMessage,   // a whole message is in the output
    kPending,   // nothing (more) to read now; any part read so far is kept
    kClosed,    // the peer closed the connection
    kError,     // a socket error (LastError), or a message that cannot be framed
  };

  // `socket` -1 for an outgoing connection (connected by Connect or its first
  // Send, local port 0); an accepted socket gives its local port.
  CSipTcpConnection(CSipTcpConnManager* manager, const WCHAR* remote_address, int remote_port,
                    SOCKET socket);
  ~CSipTcpConnection() override;

  // The wire bytes of the text and all body_length bytes of the body (NULs
  // included) are queued as one block for the manager's thread, which sends it
  // once the connection is connected; true. Without a socket it connects first
  // (Connect). False when the connect fails at once or the connection is closed.
  // Never waits for the peer.
  bool Send(const WCHAR* text, const char* body, int body_length) override;
  using CSipConnection::Send;
  // Resolves (a host name may wait for the resolver: callers connect before
  // taking any lock of their own) and starts a connect when no socket is open;
  // true when a socket is open or connecting after it. A connect whose outcome
  // is known at once, or within kLoopbackConnectWaitMs toward a loopback
  // address, is settled here: refused is false with the error as last error.
  // One still under way is settled by the manager's thread (FlushOne); when it
  // fails the connection closes and its blocks are dropped, so a request sent
  // on it ends by its transaction's time-out.
  bool Connect() override;
  // Whether a connect is under way.
  bool IsConnecting() const { return connecting_.load(); }
  // False without a socket or when handed to the extension; true with at least
  // kReadableBuffered bytes buffered or kReadableWaiting waiting in the socket,
  // or, while a message is half read, any byte buffered or waiting, or when the
  // peer closed (the read then reports kClosed). A failing
  // query closes the connection on a fatal error.
  bool IsReadable() override;
  // Sends the block under way, or the next queued one, as far as the socket
  // takes it without waiting; false when there was none, or while a connect is
  // under way (a failed connect closes the connection). A block the socket
  // takes nothing of for the send time-out (on GetTickCount) closes the
  // connection (last error WSAETIMEDOUT) and is dropped with the queue.
  bool FlushOne() override;
  // Whether a block is partly sent and waits for room in the socket.
  bool IsSendBlocked();
  int LastError() override;
  // Shuts the open socket down both ways, so that a thread blocked on it
  // returns; the socket stays open until Close.
  void Shutdown();
  // Sends the queued blocks as far as the socket takes them without waiting
  // (the rest is dropped), shuts the sending direction, closes the socket;
  // socket -1.
  void Close() override;

  // Sends all `length` bytes on the open socket, waiting for room at most the
  // send time-out in all; that time-out (WSAETIMEDOUT) or any other error closes
  // the connection. True when all went out (length 0 too); false without a
  // socket. Holds the send lock while it waits: never under the manager's lock.
  bool SendAll(const char* bytes, int length);
  // Sends all `length` bytes on `s`, waiting for room at most `timeout_ms` in
  // all (real time: the wait is on the socket). False with `error` set on a
  // failure or WSAETIMEDOUT.
  static bool SendBounded(SOCKET s, const char* bytes, int length, DWORD timeout_ms, int& error);
  // The send time-out; kSendTimeoutMs unless set.
  void SetSendTimeout(DWORD ms) { send_timeout_ms_.store(ms); }
  // Whether the connection is open, unused and has exchanged no byte for more
  // than kOpenIdleMs before `now` (either direction of the difference).
  bool IsOpenIdle(DWORD now) const;
  // Buffered byte count after filling the empty receive buffer with at most
  // `max_length` (and at most kRecvBufferSize - 1) bytes: 0 when the peer closed, -1 on an
  // error (WSAEWOULDBLOCK only with `no_wait`; else retried).
  int FillBuffer(bool no_wait, int max_length);
  // Reads on toward one whole message without waiting. The head is read by the
  // message parser's rules (ketrel/message/header_block.h): lines of only LWS
  // before the start line are skipped, the header block ends at the first
  // empty line; the body is the header's Content-Length (GetContentLength;
  // absent: none).
  // On kMessage `out` holds the message's bytes as received (NULs included) and
  // `length` their count; bytes after it stay buffered for the next call. A
  // header block of kMaxHeaderBlock bytes without its end, or a Content-Length
  // above kMaxBodyLength, is kError.
  ReadResult ReadMessage(std::string& out, int& length);
  // The Content-Length of a header block, read as the message parser reads it
  // (CSipMessage::ReadContentLength: the first Content-Length or "l" header,
  // folded lines joined, digits only); 0 when absent or not a number (the
  // parser then refuses the message, which is answered); -1 when larger than
  // kMaxBodyLength. The block is `length` bytes and may hold NULs; the
  // one-argument form reads up to the first NUL.
  static int GetContentLength(const char* header, size_t length);
  static int GetContentLength(const char* header);
  // A new non-blocking stream socket connecting to host:port (dotted or a name);
  // `in_progress` tells whether the outcome is still to come. INVALID_SOCKET
  // with the error as the thread's last error when it failed at once (an
  // unresolvable host is WSAEINVAL).
  // The socket leaves from `source_address` (network byte order; 0: any).
  static SOCKET StartConnect(const WCHAR* host, int port, uint32_t source_address,
                             bool& in_progress);
  // The outcome of a connect started on `s`, waiting for it at most `wait_ms`
  // (real time): -1 while under way, 0 connected, else the Windows socket error.
  static int ConnectOutcome(SOCKET s, int wait_ms = 0);
  // The local port of a socket, 0 when it cannot be read.
  static int GetLocalPort(SOCKET socket);
  using CSipConnection::GetLocalPort;

  // Marks the connection as one the server socket accepted: its manager counts
  // it until its socket closes. Once, before the socket can close.
  void SetAccepted() { accepted_.store(true); }

  // Marks the connection as handed to the messaging extension: the manager no
  // longer reads it (read end -1).
  void DetachFromManager() { read_end_ = -1; }
  bool IsDetached() const { return read_end_ < 0; }
  // The text of an extension request received on this connection.
  CString& ExtensionText() { return extension_text_; }
  // Blocks queued and not yet sent.
  int QueuedBlocks() { return send_queue_.Count(); }

 private:
  int Buffered() const { return read_end_ - read_pos_; }
  bool InMessage() const { return seen_byte_ || header_done_ || Buffered() > 0; }
  // Queues `block` and then body_length bytes of body as one block.
  // REQUIRES: send_lock_ held.
  void QueueBlock(std::string& block, const char* body, int body_length);
  // Ends the header block: reads its Content-Length. False when it is too long.
  bool FinishHeader();
  void ResetMessage();
  // Settles a connect under way: true when connected; false while under way or
  // when it failed (then closed, its error the last error, blocks dropped).
  // REQUIRES: send_lock_ held.
  bool SettleConnectLocked();
  // REQUIRES: send_lock_ held.
  void CloseLocked();
  void DropPendingLocked();
  void NoteActivity();

  CSipPacketQueue send_queue_;
  int read_pos_ = 0;
  int read_end_ = 0;
  std::atomic<int> last_error_{0};
  std::atomic<bool> connecting_{false};  // changed under send_lock_
  std::atomic<bool> accepted_{false};
  char* recv_buffer_;
  CString extension_text_;

  // The message being read: header so far, then header and body.
  std::string message_;
  bool header_done_ = false;
  size_t line_start_ = 0;     // where the line being read starts in message_
  bool started_ = false;      // the start line has ended
  bool seen_byte_ = false;    // a byte other than CR and LF was seen
  int body_remaining_ = 0;

  // The block under way and how much of it left; guarded by send_lock_.
  CSipPacket* pending_ = nullptr;
  int pending_done_ = 0;
  DWORD pending_since_ = 0;  // tick of the last progress
  std::atomic<DWORD> send_timeout_ms_{kSendTimeoutMs};
  std::atomic<DWORD> activity_tick_{0};

  CRITICAL_SECTION send_lock_;
  // Held by a first Send while it connects; taken before the manager's lock.
  CRITICAL_SECTION connect_lock_;
};
