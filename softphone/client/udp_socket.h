// CUdpSocket: the keyset link's UDP transport: one socket bound to a local port
// with its receive thread, and one-shot sends.
//
// The receive thread only receives: it drops datagrams from any address but the
// telephone system's (from whichever port they leave) and datagrams that are not
// whole keyset frames, and posts a
// heap copy of each accepted frame to the receiver window (wParam the length,
// lParam a BYTE array from new[] that the window frees with delete[]; when the post
// fails the thread frees it). Frames are therefore handled on the window thread.
// At most kMaxFramesInFlight frames are posted and not yet taken (FrameTaken); the
// thread drops what arrives beyond, as a full receive buffer would.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/base/types.h"

// Owner: the keyset window (window thread) for Start, Stop, Close and SendTo;
// SetReceiver and SetAcceptedSource may be called from any thread.
class CUdpSocket {
 public:
  CUdpSocket();
  // Keeps the caller's last error; stops the thread and closes the socket.
  virtual ~CUdpSocket();
  CUdpSocket(const CUdpSocket&) = delete;
  CUdpSocket& operator=(const CUdpSocket&) = delete;

  // Opens an unconnected IPv4 UDP socket bound to port with address reuse (on the
  // phone's own address when one is set, SetLocalAddressForTesting). FALSE when it
  // cannot be made: logged "createSocket error", and the first failure after a
  // success also shows the box "createSocket error" (caption "Error") and writes a
  // line on stderr. Window thread.
  BOOL Open(int port);
  // Opens the socket and starts the receive thread. FALSE when a thread already
  // runs, the socket cannot be opened, or the thread cannot be started (logged
  // "CreateThread error"; the socket is closed again).
  BOOL Start(int port);
  // Stops the receive thread: clears the running flag, wakes the blocked receive,
  // joins the thread, then closes the socket. FALSE when no thread runs, or when
  // called on the receive thread itself (the thread then ends after the current
  // datagram and the next Stop joins it).
  BOOL Stop();
  // Closes the socket when open; the result of the close, else -1.
  int Close();
  // One datagram to ipText:port. Returns the bytes sent (-1 on error). A short or
  // failed send stops the transport.
  int SendTo(const BYTE* buf, int len, const char* ipText, int port);
  // One datagram from a fresh socket bound to localPort (0: any), then closed.
  // Failures are silent. Any thread.
  static void SendOnce(const BYTE* buf, int len, const char* ipText, int port, int localPort);

  // Accepted frames are posted to window with message. Once it returns, no frame
  // is posted to the window it replaced: the receiver frees what it was posted
  // by handling its queue before it goes.
  void SetReceiver(HWND window, UINT message);
  // The only source address whose datagrams are accepted (dotted text), from any
  // of its ports: a system behind address translation, or whose signalling leaves
  // from another process, speaks from ports of its own. An unparsable text or
  // "0.0.0.0" accepts none.
  void SetAcceptedSource(const char* ipText);

  // The receiver took one posted frame (or freed it unread). Any thread.
  void FrameTaken();
  static constexpr int kMaxFramesInFlight = 256;

  bool IsRunning() const { return running_.load(); }
  int Socket() const { return socket_.load(); }
  // Datagrams dropped for their source or their form (tests, benchmarks).
  uint64_t DroppedForeign() const { return dropped_foreign_.load(); }
  uint64_t DroppedMalformed() const { return dropped_malformed_.load(); }
  uint64_t DroppedBacklog() const { return dropped_backlog_.load(); }

  // The receive thread's check and hand-over of one datagram; public so that tests
  // and the fuzzer drive it without a socket. source is in network byte order.
  void OnReceive(const BYTE* data, int length, uint32_t source);

 private:
  static void* ReceiveThread(void* self);
  void ReceiveLoop();

  std::atomic<bool> running_{false};
  std::atomic<int> socket_{-1};
  bool has_thread_ = false;  // owner thread only
  bool open_error_shown_ = false;  // owner thread only
  pthread_t thread_{};
  std::mutex receiver_lock_;  // held while a frame is posted and while the receiver changes
  HWND receiver_ = nullptr;  // under receiver_lock_
  UINT message_ = 0;  // under receiver_lock_
  std::atomic<uint32_t> accepted_source_{0};  // network byte order; 0 accepts none
  std::atomic<uint64_t> dropped_foreign_{0};
  std::atomic<uint64_t> dropped_malformed_{0};
  std::atomic<uint64_t> dropped_backlog_{0};
  std::atomic<int> in_flight_{0};
  DWORD last_error_log_ = 0;  // receive thread only
  bool error_logged_ = false;  // receive thread only
};
