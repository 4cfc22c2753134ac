// CSrvSocket: the listening side of the SIP library (one UDP socket and one TCP
// listening socket on the receive port) and its two threads: the receive thread
// turns datagrams into packets and accepts TCP connections; the dispatch thread
// hands every received text, one at a time, to the message core.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "ketrel/agent/kavune_callbacks.h"
#include "ketrel/agent/sip_packet.h"
#include "platform/base/cstring.h"
#include "platform/base/sync.h"
#include "platform/base/types.h"

class BasicOperator;
class CSipConnection;
class CSipTcpConnManager;
class ISipConfig;

// Hands one received text to its reader on the dispatch thread: `connection`
// is null for a UDP datagram, the text is `length` bytes, NUL-terminated. The
// text and the packet's use of the connection live for the call only; a reader
// that keeps the connection takes a use of its own. No lock of the transport is
// held during the call.
using SipDecodeFunc = std::function<void(CSipConnection* connection, char* text, int length)>;

// The decode function every server socket starts with: sets the core's current
// connection and calls BasicOperator::Decode.
void SipDecodeWithCore(BasicOperator* core, CSipConnection* connection, char* text, int length);
// Tells the core (when not null) the sender of the next datagram (port 0: none).
void SipSetDatagramSource(BasicOperator* core, const std::string& host, int port);

// States: stopped (no threads) -> Start -> running (receive, dispatch and
// manager threads) -> Stop -> stopped; may repeat.
//
// Threads: Start, Stop, the setters and the destructor run on the owner's
// (client's) thread, never at the same time. IsRunning, GetCore, GetConfig and
// SendDatagram may be called from any thread.
class CSrvSocket {
 public:
  static constexpr int kUdpBufferSize = 65001;  // one receive takes at most 65000
  static constexpr int kDatagramsPerTurn = 64;  // read per wake-up of the receive thread
  // Datagrams waiting for the dispatch thread are bounded; one that finds the
  // queue full is dropped and counted (a flood cannot grow the process).
  static constexpr int kMaxQueuedDatagrams = 2048;
  static constexpr int64_t kMaxQueuedBytes = 8 * 1024 * 1024;
  static constexpr int kListenBacklog = 10;
  // Accepted TCP connections open at once are capped: at most this many, and
  // at most three quarters of the process's descriptor limit, unless set. A
  // connection beyond the cap is accepted and closed at once.
  static constexpr int kDefaultMaxAccepted = 4096;
  // After an accept fails for want of descriptors or memory, the listener is
  // left alone this long (real time) instead of being polled again at once.
  static constexpr int kAcceptBackoffMs = 100;

  // `core` is not owned and may be null (then received texts are only
  // dropped, unless a decode function is set). Creates the TCP manager; no
  // thread, no socket.
  CSrvSocket(BasicOperator* core, bool ipv6);
  // Stops what runs, closes the sockets, deletes the queued packets and then the
  // manager with every connection. Keeps the thread's last error.
  ~CSrvSocket();
  CSrvSocket(const CSrvSocket&) = delete;
  CSrvSocket& operator=(const CSrvSocket&) = delete;

  // The UDP socket, and the TCP listening socket when listen bit 1 or 2 is set,
  // bound to `port` on the bind address, or on every address without one or
  // when it is not a numeric address of this host (logged). False with the
  // thread's last error (both closed) on failure.
  bool CreateSockets(int port);
  // False when already running or when a socket or thread cannot be had (then
  // nothing runs and both sockets are closed; the last error stays set).
  bool Start(int port);
  // False when not running. Ends the receive and dispatch threads and the
  // manager's thread, closes both sockets, deletes packets not yet dispatched.
  bool Stop();
  void StopTcpThread();
  void CloseSockets();
  // The dispatch thread exists.
  bool IsRunning() const { return dispatching_.load(); }

  BasicOperator* GetCore() { return core_; }
  CSipTcpConnManager* GetManager() { return manager_; }
  void SetConfig(ISipConfig* config) { config_ = config; }
  ISipConfig* GetConfig() { return config_; }
  void SetIPv6(bool ipv6) { ipv6_ = ipv6; }
  // The local address the sockets are bound to from the next start (the
  // application's own address); empty or null: every address.
  void SetBindAddress(const WCHAR* address) { bind_address_ = address != nullptr ? address : u""; }
  bool IsIPv6() const { return ipv6_; }
  // The address the sockets are bound to since the last Start (network byte
  // order); INADDR_ANY (0) when they listen on every address or are closed.
  // Connections this side opens leave from it. Any thread.
  uint32_t GetSourceAddress() const { return source_address_.load(); }
  void SetKavuneCallback(KavuneRequestCallback callback);
  void SetAdminEvtHandler(AdminEvtHandler handler);
  // The cap on accepted connections open at once; 0 (the default): the
  // smaller of kDefaultMaxAccepted and three quarters of the descriptor limit
  // when the server socket starts. Set before Start.
  void SetMaxAccepted(int count) { max_accepted_setting_ = count < 0 ? 0 : count; }
  // The cap in force since the last Start.
  int GetMaxAccepted() const { return max_accepted_.load(); }
  // Connections closed at once since construction: beyond the cap, or taken
  // with the spare descriptor when none was left.
  uint64_t RefusedConnections() const { return refused_connections_.load(); }
  // The function that hands received texts to their reader (SipDecodeWithCore
  // on the core unless replaced); set before Start.
  void SetDecodeFunc(SipDecodeFunc decode) { decode_ = std::move(decode); }

  // Sends one datagram of `length` bytes to host:port from the open UDP socket.
  // `sent` is false (and nothing is sent) when the socket is closed; otherwise
  // the result tells whether the datagram left (last error set when not).
  bool SendDatagram(const char* bytes, int length, const WCHAR* host, int port, bool& sent);
  // The bound ports (0 when closed); for tests started on port 0.
  int GetUdpPort();
  int GetTcpPort();
  // Queues a received text for the dispatch thread (which then owns it).
  void QueuePacket(CSipPacket* packet) { queue_.Push(packet); }
  // Texts received and not yet dispatched.
  int QueuedPackets() { return queue_.Count(); }
  // Datagrams dropped because the queue was full, since construction.
  uint64_t DroppedDatagrams() const { return dropped_datagrams_.load(); }

 private:
  static DWORD ReceiveEntry(LPVOID self);
  static DWORD DispatchEntry(LPVOID self);
  DWORD ReceiveThread();
  DWORD DispatchThread();
  // Takes one connection from the listener; false when the listener should be
  // left alone for kAcceptBackoffMs (an error that a retry at once would meet
  // again). Receive thread.
  bool AcceptOne(SOCKET listener);
  // Closes a connection taken from the listener without serving it, counts it
  // and logs `log_format` (with the count) at the first and every 1000th.
  void Refuse(SOCKET accepted, const WCHAR* log_format);
  void LogError(int level, const WCHAR* format, DWORD error);

  std::atomic<bool> running_{false};
  CSipPacketQueue queue_;
  std::atomic<uint64_t> dropped_datagrams_{0};
  std::atomic<uint64_t> refused_connections_{0};
  int max_accepted_setting_ = 0;
  std::atomic<int> max_accepted_{kDefaultMaxAccepted};
  // A descriptor held in reserve (on /dev/null): when accept finds none left,
  // it is given up for a moment to take the waiting connection and close it.
  // Receive thread (opened and closed around it by Start and Stop).
  int spare_fd_ = -1;
  CSipTcpConnManager* manager_;
  SOCKET udp_socket_ = INVALID_SOCKET;  // guarded by sockets_lock_ for writes
  SOCKET tcp_socket_ = INVALID_SOCKET;  // guarded by sockets_lock_ for writes
  BasicOperator* const core_;
  ISipConfig* config_ = nullptr;
  HANDLE dispatch_thread_ = nullptr;
  HANDLE receive_thread_ = nullptr;
  bool ipv6_;
  CString bind_address_;
  std::atomic<uint32_t> source_address_{0};
  SipDecodeFunc decode_;
  std::atomic<bool> dispatching_{false};
  CRITICAL_SECTION sockets_lock_;  // innermost but for the log file's lock
};
