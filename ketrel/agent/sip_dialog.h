// Dialogs of the user agent: one record per dialog (Call-ID and both tags, the
// CSeq numbers of both sides, the peer and the connection to it) and the table
// of them by dialog key. Thread: the table and every record are guarded by the
// table's lock (the dialog-table lock), which callers hold around each call.
// Lock order, outermost first: transaction-table lock, then dialog-table lock.
#pragma once

#include <vector>

#include "platform/base/collections.h"
#include "platform/base/cstring.h"
#include "platform/base/sync.h"

class CSipConnection;
class CSipHeaderSet;
class CSipMessage;
class CSipTcpConnManager;

class CSipDialog {
 public:
  CSipDialog(const WCHAR* call_id, const WCHAR* local_tag, const WCHAR* remote_tag);
  // Releases the connection's use.
  virtual ~CSipDialog();
  CSipDialog(const CSipDialog&) = delete;
  CSipDialog& operator=(const CSipDialog&) = delete;

  // Releases the use of the old connection and adds one to the new (null
  // allowed). Setting the connection already held changes nothing.
  void SetConnection(CSipConnection* connection);
  CSipConnection* GetConnection() const { return connection; }
  // The dialog key of the record ("%s%s%s" of Call-ID, local and remote tag).
  CString GetKey() const;
  // Takes the routing a dialog-creating message gives: the remote target from
  // its Contact when that holds a SIP or SIPS URI (kept otherwise), the route
  // set from its Record-Route entries, in order for a request received (the
  // server side), reversed for a response (the client side).
  void TakeRouting(CSipHeaderSet* headers, bool is_client);
  // A target refresh (a re-INVITE or its 2xx, RFC 3261 12.2): the Contact, when
  // it holds a SIP or SIPS URI, becomes the remote target; the route set stays.
  void RefreshTarget(CSipHeaderSet* headers);
  // The address in-dialog requests go to: the first route's, else the remote
  // target's (maddr before host, 5060 without a port). False when neither
  // names one.
  bool GetNextHop(CString& host, int& port) const;

  CString callId;
  CString localTag;
  CString remoteTag;
  int localCSeq = -1;    // highest CSeq number this side has used, -1 for none
  int remoteCSeq = -1;   // highest CSeq number received from the peer, -1 for none
  // CSeq numbers of the latest INVITE each side sent in the dialog, -1 for
  // none; whether it is still in progress is its transaction's state.
  int localInviteCSeq = -1;
  int remoteInviteCSeq = -1;
  CString remoteTarget;  // a URI
  // Record-Route entries ("<uri>;params") in the order requests carry them.
  std::vector<CString> routeSet;
  CString localParty;    // From or To value of this side as received, with its tag
  CString remoteParty;   // the same of the peer's side
  CString remoteHost;
  int remotePort = 5060;

 private:
  CSipConnection* connection = nullptr;  // one use held
};

// Dialog key -> CSipDialog (owned). Every operation expects the caller to hold
// the table's lock (Lock/Unlock or ScopedLock); the lock is recursive.
class CSipDialogTable : private CMapStringToPtr {
 public:
  CSipDialogTable();
  // Deletes every dialog.
  virtual ~CSipDialogTable();
  CSipDialogTable(const CSipDialogTable&) = delete;
  CSipDialogTable& operator=(const CSipDialogTable&) = delete;

  void Lock();
  void Unlock();
  // Holds the dialog-table lock for a scope.
  class ScopedLock {
   public:
    explicit ScopedLock(CSipDialogTable& table) : table_(table) { table_.Lock(); }
    ~ScopedLock() { table_.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

   private:
    CSipDialogTable& table_;
  };

  // Creates the dialog of (Call-ID, local tag, remote tag) from `message`:
  // - server side (is_client false; the message is the peer's request): local
  //   CSeq -1, remote CSeq = the message's CSeq number, remote target = the
  //   Contact URI, else the From URI, route set = its Record-Route in order,
  //   local party = To value, remote party = From value, remote host
  //   and port = those of the top Via;
  // - client side (the message is the peer's response to this side's
  //   request): local CSeq = its CSeq number, remote CSeq -1, local party =
  //   From value, remote party = To value; without a peer address the remote
  //   host and port come from the first Contact URI and the remote target is
  //   the To URI; with one the host is that address, the port the port text
  //   (5060 when empty or not a port) and the target "sip:addr[:port]"; a
  //   Contact URI is the remote target in either case; the route set is the
  //   Record-Route reversed.
  // The dialog takes a use of `connection` (null allowed) and replaces (and
  // deletes) a different dialog stored under its key. False (nothing stored)
  // when the Call-ID or a tag is empty, or the message lacks a header the
  // side needs (From, To, CSeq).
  bool Create(const WCHAR* call_id, const WCHAR* local_tag, const WCHAR* remote_tag, bool is_client,
              CSipMessage* message, const WCHAR* peer_address, const WCHAR* peer_port,
              CSipConnection* connection);

  // The dialog of the key (owned by the table; valid while the lock is held
  // and the dialog is not removed), or null.
  CSipDialog* Find(const WCHAR* key);
  bool Contains(const WCHAR* key);
  bool ContainsTags(const WCHAR* call_id, const WCHAR* local_tag, const WCHAR* remote_tag);
  // Stores `dialog` (taking it) under the key; a different dialog stored there
  // before is deleted. A null dialog removes the key.
  void SetAt(const WCHAR* key, CSipDialog* dialog);
  // Deletes the dialog and forgets the key; false when absent.
  bool Remove(const WCHAR* key);
  bool RemoveTags(const WCHAR* call_id, const WCHAR* local_tag, const WCHAR* remote_tag);
  void RemoveAll();
  // Gives the dialog the connection; false when the key is absent.
  bool SetConnection(const WCHAR* key, CSipConnection* connection);
  // Points the dialog at its next hop. A connection whose peer is the next
  // hop's address and port (the host texts equal ignoring case, or the same
  // IP address) stays: for a stream, that is the way back to a peer behind
  // NAT whose proxy record-routes itself. Otherwise a datagram dialog takes a
  // new UDP connection toward the next hop, registered with `manager`, and a
  // stream dialog the manager's open connection to that address
  // (CSipTcpConnManager::AcquireTcp) or a new one. Names are not resolved
  // here: the new connection's Connect resolves (and for a stream connects),
  // to be called outside every lock. Nothing without a manager or a
  // connection, or when the dialog is absent.
  void UseNextHop(const WCHAR* key, CSipTcpConnManager* manager);
  // When the dialog exists and the text is a decimal number larger than the
  // stored CSeq, stores it. Texts that are not whole numbers change nothing.
  void RaiseLocalCSeq(const WCHAR* key, const WCHAR* cseq);
  void RaiseRemoteCSeq(const WCHAR* key, const WCHAR* cseq);
  int GetCount() const { return static_cast<int>(CMapStringToPtr::GetCount()); }

  // "%s%s%s" of Call-ID, local tag and remote tag.
  static CString MakeKey(const WCHAR* call_id, const WCHAR* local_tag, const WCHAR* remote_tag);
  // The key of a message: Call-ID, From tag, To tag when the From party is the
  // local party; Call-ID, To tag, From tag otherwise. Missing headers give
  // empty tags.
  static CString KeyOfMessage(CSipHeaderSet* headers, bool from_is_local);

 private:
  CCriticalSection lock_;
};
