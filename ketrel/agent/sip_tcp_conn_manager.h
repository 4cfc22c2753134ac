// CSipTcpConnManager: the registry of connections and the thread that sends
// queued TCP data, reads whole SIP messages from TCP connections and deletes
// idle connections.
#pragma once

#include <atomic>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "ketrel/agent/kavune_callbacks.h"
#include "ketrel/agent/worker_group.h"
#include "platform/base/collections.h"
#include "platform/base/cstring.h"
#include "platform/base/sync.h"
#include "platform/base/types.h"

class CSipTcpConnManager;
class CSrvSocket;
class CSipConnection;
class CSipTcpConnection;
class CSipUdpConnection;
class ISipConfig;

// Takes a complete TCP text beginning with "KAVUNE" (the messaging extension).
// Called on the manager's thread under the manager's lock, holding one use of
// the connection that the callee now owns and releases when done; it must only
// start work elsewhere, never wait. `text` lives for the call only.
using KavuneMessageHandler = void (*)(CSipTcpConnManager* manager, CSipTcpConnection* connection,
                                      const char* text, int length);

// Owns every registered connection (deleted by RemoveAll, the idle sweep or the
// destructor). Lock order, outermost first: the transaction table's lock, this
// manager's lock, a connection's send lock, a packet queue's lock, the log
// file's lock. No foreign callback other than the extension handler runs under
// this lock, and the core never decodes under it.
class CSipTcpConnManager {
 public:
  static constexpr DWORD kPassMs = 50;
  static constexpr int kSweepPasses = 640;
  // The idle sweep runs this often (the length of kSweepPasses passes).
  static constexpr DWORD kSweepMs = kPassMs * (kSweepPasses + 1);
  static constexpr int kFlushBlocksPerPass = 64;  // per connection
  // Messages read from one connection before the others get a turn; the pass
  // that stops there is followed by another at once.
  static constexpr int kMessagesPerTurn = 256;

  explicit CSipTcpConnManager(CSrvSocket* owner);
  // Stops the thread, stops the worker group (its workers hold connections),
  // deletes every connection.
  ~CSipTcpConnManager();
  CSipTcpConnManager(const CSipTcpConnManager&) = delete;
  CSipTcpConnManager& operator=(const CSipTcpConnManager&) = delete;

  // The owner's settings; null before the client gives them.
  ISipConfig* GetConfig();
  CSrvSocket* GetOwner() { return owner_; }

  // True at once when the thread runs; false (last error set) when it cannot
  // start. From the owner's thread only.
  bool StartThread();
  // False when no thread runs; else asks it to end, waits for it, true. Never
  // from the manager's own thread.
  bool StopThread();
  bool IsThreadRunning();

  // Takes the connection (once) and sets its registered flag. Only stream
  // connections are polled by the thread; datagram ones are only swept.
  void Register(CSipConnection* connection);
  // The registered datagram connection to host:port, made and registered when
  // there is none, with one use added for the caller (who releases it). One per
  // peer address: received requests share it instead of one per datagram.
  CSipUdpConnection* AcquireUdp(const CString& host, int port);
  // A registered stream connection to host:port with an open socket (the
  // address text compared ignoring case), else a new outgoing one, registered
  // and not yet connected (its Connect resolves and connects, outside every
  // lock); one use added for the caller (who releases it).
  CSipTcpConnection* AcquireTcp(const CString& host, int port);
  // A new registered connection for an accepted socket.
  CSipTcpConnection* AddAccepted(const WCHAR* address, int port, SOCKET socket);
  // Accepted connections whose socket is still open. Any thread.
  int OpenAccepted() const { return open_accepted_.load(); }
  // Called by an accepted connection when its socket closes. Any thread.
  void NoteAcceptedClosed() { open_accepted_.fetch_sub(1); }
  // Deletes every connection.
  void RemoveAll();
  int GetConnectionCount();
  bool Contains(CSipConnection* connection);

  // One pass step each over the stream connections; REQUIRES: Lock() held.
  // FlushAll sends queued blocks as
  // far as each socket takes them without waiting. RecvMessages hands on every
  // whole message read from a readable connection (or from one whose socket is
  // in `ready`), up to kMessagesPerTurn each, and returns true when one still has
  // more; it closes a connection whose peer closed or whose stream cannot be
  // framed.
  void FlushAll();
  bool RecvMessages(std::string& buffer, const std::unordered_set<SOCKET>& ready = {});
  // Wakes the thread for a pass: data queued, a socket opened. Any thread.
  void Wake();
  // Deletes every connection idle at GetTickCount(), and every open TCP
  // connection that no one uses and that exchanged nothing for
  // CSipTcpConnection::kOpenIdleMs (its socket closes).
  void Sweep();

  void Lock() { EnterCriticalSection(&lock_); }
  void Unlock() { LeaveCriticalSection(&lock_); }

  void SetKavuneCallback(KavuneRequestCallback callback) { kavune_callback_.store(callback); }
  KavuneRequestCallback GetKavuneCallback() { return kavune_callback_.load(); }
  void SetAdminEvtHandler(AdminEvtHandler handler) { admin_handler_.store(handler); }
  AdminEvtHandler GetAdminEvtHandler() { return admin_handler_.load(); }
  // Without a handler, an extension text is dropped and its connection closed.
  void SetKavuneMessageHandler(KavuneMessageHandler handler) { kavune_handler_.store(handler); }
  // The threads of the messaging extension (request workers, picture jobs).
  CWorkerGroup& Workers() { return workers_; }

 private:
  static DWORD ThreadEntry(LPVOID self);
  DWORD ThreadProc();
  // Reads one message on and hands it on; false when none was whole (or the
  // connection closed, or went to the extension). REQUIRES: Lock() held.
  bool ReadOneMessage(CSipTcpConnection* tcp, std::string& buffer);
  // Calls visit(CSipTcpConnection*) for each stream connection, in the map's
  // order. REQUIRES: Lock() held; visit adds and removes no connection.
  template <typename Visit>
  void ForEachStreamLocked(const Visit& visit);
  void Log(int level, const WCHAR* format, int a, int b);

  CWorkerGroup workers_;
  CMapPtrToPtr connections_;  // stream connections, polled; guarded by lock_
  // Datagram connections (guarded by lock_), and the shared ones by peer.
  std::unordered_set<CSipConnection*> udp_connections_;
  std::unordered_map<std::u16string, CSipUdpConnection*> udp_by_peer_;
  CSrvSocket* const owner_;
  HANDLE thread_ = nullptr;   // owner's thread only
  CRITICAL_SECTION lock_;
  std::atomic<KavuneRequestCallback> kavune_callback_{nullptr};
  std::atomic<AdminEvtHandler> admin_handler_{nullptr};
  std::atomic<KavuneMessageHandler> kavune_handler_{nullptr};
  std::atomic<bool> stop_{false};
  HANDLE stop_event_;         // manual-reset; set with stop_
  int wake_fd_ = -1;          // eventfd the thread polls beside the sockets
  std::atomic<bool> running_{false};
  std::atomic<int> open_accepted_{0};
};

// Holds a manager's lock for a scope; does nothing without a manager.
class ScopedManagerLock {
 public:
  explicit ScopedManagerLock(CSipTcpConnManager* manager) : manager_(manager) {
    if (manager_ != nullptr) manager_->Lock();
  }
  ~ScopedManagerLock() {
    if (manager_ != nullptr) manager_->Unlock();
  }
  ScopedManagerLock(const ScopedManagerLock&) = delete;
  ScopedManagerLock& operator=(const ScopedManagerLock&) = delete;

 private:
  CSipTcpConnManager* manager_;
};
