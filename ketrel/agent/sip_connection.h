// CSipConnection and CSipUdpConnection: the way to a peer through which every
// request and response leaves the library. CSipTcpConnection is in
// sip_tcp_connection.h.
#pragma once

#include <atomic>
#include <mutex>

#include "ketrel/agent/sip_transport_type.h"
#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CSipTcpConnManager;

// A connection is shared through counted uses: transactions, dialogs and queued
// packets each hold one (AddUse/Release). The use count starts at 0. Before a
// connection is registered with the TCP manager its creator deletes it; once
// registered only the manager deletes it, when it is idle (no use, no socket,
// released more than 5000 ms ago).
//
// Threads: Send may be called from any thread. AddUse and Release may be called
// from any thread that holds a use (or created the connection); with a manager
// they run under the manager's lock, so the manager's idle sweep sees the count,
// the socket and the release tick change together.
class CSipConnection {
 public:
  static constexpr DWORD kIdleMs = 5000;

  // `manager` may be null. `remote_address` is a host name or dotted address.
  CSipConnection(SIP_TRANSPORT_TYPE type, CSipTcpConnManager* manager,
                 const WCHAR* remote_address, int remote_port);
  virtual ~CSipConnection();
  CSipConnection(const CSipConnection&) = delete;
  CSipConnection& operator=(const CSipConnection&) = delete;

  // Sends the wire bytes of `text` up to its first NUL (see
  // ketrel/support/wire_text.h) and then `body_length` bytes of `body`; a null
  // `text` sends the body bytes alone. The library's messages go through the
  // CString form, which keeps NULs.
  // True when the data left (or, for a connected TCP connection, was queued).
  virtual bool Send(const WCHAR* text, const char* body, int body_length) = 0;
  // Sends the wire bytes of the whole `text` (every unit, NULs included; see
  // ketrel/support/wire_text.h) followed by `body_length` bytes of `body`, as
  // one message (one datagram over UDP).
  bool Send(const CString& text, const char* body, int body_length);
  virtual bool Connect();      // true
  virtual bool IsReadable();   // false
  virtual bool FlushOne();     // false
  virtual int LastError();     // 0
  virtual void Close();        // nothing

  bool IsUdp() const { return type_ == SIP_TRANSPORT_UDP; }
  // Whether a connect of this connection failed after it was started (refused,
  // unreachable): nothing sent on it reached the peer. Any thread.
  bool ConnectFailed() const { return connect_failed_.load(); }
  // Registers with the manager (nothing without one); true.
  bool Register();
  void AddUse();
  // One use less; when the count falls below 1 the release tick is taken and the
  // connection closes (a TCP socket is closed; UDP has nothing to close).
  void Release();
  // False while a use is held or a socket is open; else whether more than
  // kIdleMs lie between `now` and the last release (either direction).
  bool IsIdle(DWORD now) const;

  SIP_TRANSPORT_TYPE GetType() const { return type_; }
  CSipTcpConnManager* GetManager() const { return manager_; }
  const CString& GetRemoteAddress() const { return remote_address_; }
  int GetRemotePort() const { return remote_port_; }
  int GetLocalPort() const { return local_port_; }
  SOCKET GetSocket() const { return socket_.load(); }
  int GetUseCount() const { return use_count_.load(); }
  bool IsRegistered() const { return registered_.load() != 0; }
  // Set by the manager when it takes the connection. REQUIRES: manager's lock.
  void SetRegistered() { registered_.store(1); }
  DWORD GetReleaseTick() const { return release_tick_.load(); }

 protected:
  const SIP_TRANSPORT_TYPE type_;
  CSipTcpConnManager* const manager_;
  const CString remote_address_;
  const int remote_port_;
  int local_port_;
  std::atomic<SOCKET> socket_{INVALID_SOCKET};
  std::atomic<int> use_count_{0};
  std::atomic<BYTE> registered_{0};
  std::atomic<DWORD> release_tick_{0};
  std::atomic<bool> connect_failed_{false};
};

// A datagram way to a peer. Sends leave from the local port (the receive port of
// the settings, through the manager's server socket; 5060 without a manager).
class CSipUdpConnection : public CSipConnection {
 public:
  CSipUdpConnection(CSipTcpConnManager* manager, const WCHAR* remote_address, int remote_port);
  ~CSipUdpConnection() override;
  using CSipConnection::Send;

  // Resolves the remote address (a host name may wait for the network; call
  // it outside every lock, once per transaction) and keeps the result for the
  // sends that follow. False, with the thread's last error, when the name does
  // not resolve.
  bool Connect() override;
  // The address sends go to: the one the last Connect resolved, else the
  // remote address as given (a name is then resolved by each send).
  CString GetSendAddress() const;

  // With a text: the text as one datagram and, when body_length is not 0, the
  // body as a second one; with a null text: the body bytes as one datagram.
  // While the server socket is open the datagrams leave from its own bound UDP
  // socket (on Linux a second socket bound to that port would take the peer's
  // answers while it is open); otherwise from a fresh socket bound to the local
  // port. False, with the thread's last error, when a send fails.
  bool Send(const WCHAR* text, const char* body, int body_length) override;

 private:
  mutable std::mutex resolved_lock_;  // a leaf: nothing is called under it
  CString resolved_address_;          // dotted; "" until a Connect resolved it
};
