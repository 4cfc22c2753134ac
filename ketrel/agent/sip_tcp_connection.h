// CSipTcpConnection: a stream way to a peer, outgoing or accepted. The TCP
// manager's thread sends its queued blocks and reads whole SIP messages from it.
#pragma once

#include <atomic>

#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/sip_packet.h"
#include "ketrel/support/str_ansi.h"
#include "platform/base/cstring.h"
#include "platform/base/sync.h"
#include "platform/base/types.h"

// Threads: Send from any thread; the reading and flushing operations run on the
// manager's thread under the manager's lock. A connection's connect lock makes
// concurrent first sends connect once (it comes before the manager's lock); its
// send lock serialises the socket's writes and its Close (it comes after the
// manager's lock, and only queue and log-file locks are taken inside it).
//
// Reading is resumable: a message whose header or body has not fully arrived is
// kept with the connection and completed in a later pass, so no pass waits for a
// slow peer.
class CSipTcpConnection : public CSipConnection {
 public:
  static constexpr int kRecvBufferSize = 1025;   // 1024 data bytes and a NUL
  static constexpr int kMaxHeaderBlock = 1024;   // header block limit
  static constexpr int kMaxBodyLength = 1 << 20; // a longer Content-Length is refused
  static constexpr int kReadableBuffered = 20;   // readable with this much buffered
  static constexpr int kReadableWaiting = 10;    // or this much waiting in the socket
  static constexpr DWORD kRetryWaitMs = 10;      // wait on a busy socket

  // Result of ReadMessage.
  enum class ReadResult {
    kMessage,   // a whole message is in the output
    kPending,   // nothing (more) to read now; any part read so far is kept
    kClosed,    // the peer closed the connection
    kError,     // a socket error (LastError), or a message that cannot be framed
  };

  // `socket` -1 for an outgoing connection (connected on its first Send, local
  // port 0); an accepted socket gives its local port.
  CSipTcpConnection(CSipTcpConnManager* manager, const WCHAR* remote_address, int remote_port,
                    SOCKET socket);
  ~CSipTcpConnection() override;

  // Connected: the UTF-8 text and the body (at most body_length bytes, up to a
  // NUL) are queued as one block for the manager's thread; true. Not connected:
  // connects (blocking, on the caller's thread), makes the socket non-blocking
  // and sends the text and then the body whole; the result of that. False when
  // the text cannot be encoded or the connect fails.
  bool Send(const WCHAR* text, const char* body, int body_length) override;
  using CSipConnection::Send;
  // False without a socket or when handed to the extension; true with at least
  // kReadableBuffered bytes buffered or kReadableWaiting waiting in the socket,
  // or, while a message is half read, any byte buffered or waiting. A failing
  // query closes the connection on a fatal error.
  bool IsReadable() override;
  // Sends one queued block (without waiting for one); false when none.
  bool FlushOne() override;
  int LastError() override;
  // Sends the queued blocks as far as the socket takes them without waiting
  // (the rest is dropped), shuts the sending direction, closes the socket;
  // socket -1.
  void Close() override;

  // Sends all `length` bytes, retrying every kRetryWaitMs while the socket is
  // busy (WSAEWOULDBLOCK, WSAENOBUFS); any other error closes the connection.
  // True when all went out (length 0 too); false without a socket.
  bool SendAll(const char* bytes, int length);
  // Buffered byte count after filling the empty receive buffer with at most
  // `max_length` (and at most 1024) bytes: 0 when the peer closed, -1 on an
  // error (WSAEWOULDBLOCK only with `no_wait`; else retried).
  int FillBuffer(bool no_wait, int max_length);
  // Reads on toward one whole message without waiting. CR and LF bytes before a
  // message are skipped; the header block ends at an empty line; the body is
  // the header's Content-Length (GetContentLength; absent: none).
  // On kMessage `out` holds the message text (NUL bytes dropped) and its length
  // is returned in `length`; bytes after it stay buffered for the next call. A
  // header block of kMaxHeaderBlock bytes without its end, or a Content-Length
  // above kMaxBodyLength, is kError.
  ReadResult ReadMessage(CStrAnsi& out, int& length);
  // The Content-Length of a header block: the decimal value of the first header
  // line named "Content-Length" or its compact form "l" (names compared
  // ignoring case, as SIP defines them); 0 when absent, not a number or
  // negative; -1 when larger than kMaxBodyLength.
  static int GetContentLength(const char* header);
  // The local port of a socket, 0 when it cannot be read.
  static int GetLocalPort(SOCKET socket);
  using CSipConnection::GetLocalPort;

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
  // Queues the text and body as one block. REQUIRES: send_lock_ held.
  void QueueBlock(CStrAnsi& text, const char* body, int body_length);
  // Ends the header block: reads its Content-Length. False when it is too long.
  bool FinishHeader();
  void ResetMessage();
  // REQUIRES: send_lock_ held.
  void CloseLocked();

  CSipPacketQueue send_queue_;
  int read_pos_ = 0;
  int read_end_ = 0;
  std::atomic<int> last_error_{0};
  char* recv_buffer_;
  CString extension_text_;

  // The message being read: header so far, then header and body.
  CStrAnsi message_;
  int message_length_ = 0;
  bool header_done_ = false;
  bool line_end_ = false;     // an LF was seen with only CRs after it
  bool seen_byte_ = false;    // a byte other than CR and LF was seen
  int body_remaining_ = 0;

  CRITICAL_SECTION send_lock_;
  // Held by a first Send while it connects; taken before the manager's lock.
  CRITICAL_SECTION connect_lock_;
};
