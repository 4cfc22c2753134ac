// CSipTransactionTable: every SIP transaction of the library by key, their
// retransmission over UDP, the 408 time-out, the 487 answer to an INVITE whose
// Expires ran out, and the collector that forgets finished transactions. Also
// the timer payloads its queue carries.
#pragma once

#include <atomic>
#include <deque>

#include "ketrel/agent/sip_transaction.h"
#include "ketrel/agent/timer_queue.h"
#include "ketrel/message/sip_message.h"
#include "platform/base/collections.h"
#include "platform/base/cstring.h"
#include "platform/base/sync.h"
#include "platform/base/types.h"

class CSipConnection;

class CSipHeaderSet;

// The top Via's branch and sent-by ("host:port", the port as written, empty
// without one) of a message; both empty without a Via.
void TopViaIdentity(CSipHeaderSet& headers, CString& branch, CString& sent_by);
// Whether a branch begins with RFC 3261's magic cookie "z9hG4bK".
bool HasMagicCookie(const CString& branch);

// Timer kinds.
constexpr int SIP_TIMER_INVITE_EXPIRY = 100;
constexpr int SIP_TIMER_RETRANSMIT = 200;
constexpr int SIP_TIMER_SUBSCRIPTION = 300;

// Kind 100: a received INVITE whose Expires time ends; the handler answers 487
// while the transaction is still proceeding.
class CInviteExpiryTimer : public CSipTimerPayload {
 public:
  explicit CInviteExpiryTimer(const WCHAR* transaction_id)
      : CSipTimerPayload(SIP_TIMER_INVITE_EXPIRY), m_strTransactionId(transaction_id) {}
  CString m_strTransactionId;
};

// Kind 200: the next retransmission of a transaction. The start tick is the
// transaction's tick when retransmission began; a transaction whose tick has
// changed since has stopped or restarted it, and the timer ends itself.
class CRetransmitTimer : public CSipTimerPayload {
 public:
  CRetransmitTimer(const WCHAR* key, DWORD start_tick)
      : CSipTimerPayload(SIP_TIMER_RETRANSMIT), m_strKey(key), m_dwStartTick(start_tick) {}
  CString m_strKey;
  DWORD m_dwStartTick;
};

// Kind 300: a subscription's expiry; the item id links it to the subscription.
class CSubscriptionTimer : public CSipTimerPayload {
 public:
  CSubscriptionTimer() : CSipTimerPayload(SIP_TIMER_SUBSCRIPTION) {}
};

// What the transaction table needs of the message core that owns it
// (BasicOperator implements it). The table calls these on the timer worker with
// the table lock held, so an implementation may take the dialog-table lock but
// no lock that is held while the table lock is taken.
class ISipTransactionCore {
 public:
  virtual ~ISipTransactionCore() = default;

  // Builds the event record of the message and posts it to the event window.
  // dialog_key may be null. The message is only read and stripped of the
  // objects the record takes over.
  virtual void PostEvent(int event_type, int status, bool in_dialog, const WCHAR* dialog_key,
                         CSipMessage* message) = 0;
  // Whether the dialog exists (takes the dialog-table lock).
  virtual bool IsDialog(const WCHAR* dialog_key) = 0;
  // Raises the dialog's local CSeq to cseq when that is a larger decimal number
  // (takes the dialog-table lock). Nothing when the dialog is absent.
  virtual void RaiseDialogLocalCSeq(const WCHAR* dialog_key, const WCHAR* cseq) = 0;
  // Handles the expiry of the subscription timer with this item id.
  virtual void OnSubscriptionExpired(UINT item_id) = 0;
  // Whether any of the bits is set in the settings' auto-action bits.
  virtual bool IsAutoAction(int bits) = 0;
  // Writes one line to the library's log at the level.
  virtual void WriteTransactionLog(int level, const WCHAR* line) = 0;
  // A new To tag for an answer of this side. Any thread.
  virtual CString NewTag() = 0;
};

// Last error codes of CSipTransactionTable::Create.
constexpr int SIP_TRANSACTION_ERROR_NONE = 0;
constexpr int SIP_TRANSACTION_ERROR_NOT_ALLOWED = 1;  // ACK or CANCEL
constexpr int SIP_TRANSACTION_ERROR_EXISTS = 2;       // key in the table
constexpr int SIP_TRANSACTION_ERROR_SEND = 3;         // first send failed

// The table of transactions (key -> CSipTransaction, owned) and the library's
// timer queue. Lives inside the message core.
//
// Thread safety: callers outside this class hold the table lock (Lock/Unlock or
// CSipTransactionTable::Guard) around every operation on transactions; the timer
// handlers take it themselves. The table lock is the outermost lock of the
// library (the order is in docs/architecture.md); the timer queue's own lock is a
// leaf, never held while a handler runs.
class CSipTransactionTable : public CMapStringToPtr, public CTimerQueue {
 public:
  // Holds the table lock for a scope.
  class Guard {
   public:
    explicit Guard(CSipTransactionTable& table) : table_(table) { table_.Lock(); }
    ~Guard() { table_.Unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    CSipTransactionTable& table_;
  };

  // Defaults T1 500 ms, T2 32000 ms, collector period 60000 ms; starts the
  // collector thread (on failure a message box "GarbageCollection Thread
  // Creation Error", and the table works without collection).
  CSipTransactionTable();
  // Stops the collector and the timer worker, then deletes every transaction.
  ~CSipTransactionTable() override;

  void SetCore(ISipTransactionCore* core) { m_pCore = core; }
  ISipTransactionCore* GetCore() const { return m_pCore; }

  void Lock() { m_lock.Lock(); }
  void Unlock() { m_lock.Unlock(); }

  // First retransmission interval.
  void SetT1(DWORD t1_ms) { m_dwT1 = t1_ms; }
  DWORD GetT1() const { return m_dwT1; }
  // Time after the first send at which a transaction gives up; also sets the
  // collector period to the largest of 64 x T1, T2 and 6000 ms (read by the
  // collector only when it starts).
  void SetT2(DWORD t2_ms);
  DWORD GetT2() const { return m_dwT2; }
  DWORD GetCollectorPeriod() const { return m_dwCollectPeriod; }

  // Creates a transaction for the opening message `text` (parsed as `message`)
  // on `connection`. A client transaction sends the text at once, starts
  // retransmission over UDP and registers the connection with its manager.
  // Returns the record (owned by the table) or null with GetLastErrorCode 1
  // (ACK or CANCEL), 2 (key exists; the existing record stays) or 3 (no
  // connection or the first send failed). REQUIRES: table lock held.
  CSipTransaction* Create(bool client, const WCHAR* call_id, int cseq, SIP_METHOD_TYPE method,
                          const CString& text, CSipMessage* message, CSipConnection* connection);
  int GetLastErrorCode() const { return m_nLastError; }

  // Applies a message sent (sent true) or received on the transaction `key`:
  // responses, ACK and CANCEL change the state and start or stop
  // retransmission. False when the key is absent or the message is another
  // request (nothing changes then). REQUIRES: table lock held.
  bool Update(const WCHAR* key, bool sent, const CString& text, CSipMessage* message);
  // The same for an answer this side sent, given by its text, the method it
  // answers, its status code and its To tag. REQUIRES: table lock held.
  bool UpdateAnswer(const WCHAR* key, const CString& text, SIP_METHOD_TYPE method, int status,
                    const CString& to_tag);

  // REQUIRES for the lookups below: table lock held.
  CSipTransaction* Find(const WCHAR* key) const;
  bool Contains(const WCHAR* key) const;
  // TRANSACTION_STATE_NONE when absent.
  TRANSACTION_STATE GetState(const WCHAR* key) const;
  // SIP_METHOD_UNKNOWN when absent.
  SIP_METHOD_TYPE GetMethod(const WCHAR* key) const;
  // Remote address and port ("%d") of the transaction; outputs untouched and
  // false when absent.
  bool GetRemote(const WCHAR* key, CString& address, CString& port) const;

  // Sends the transaction's current text again on its connection. False when
  // absent, without connection, or when the send fails. REQUIRES: table lock.
  bool Resend(const WCHAR* key);

  // Stores transaction (owned from now on) under key, deleting a different one
  // stored there. REQUIRES: table lock held.
  void SetAt(const WCHAR* key, CSipTransaction* transaction);
  // Deletes every transaction. REQUIRES: table lock held.
  void RemoveAll();

  // Schedules the first retransmission of `key` T1 from now; start_tick is the
  // transaction's tick. Returns the item id, 0 when it could not be scheduled
  // (a message box "Retransmit SetTimer Error"; no retransmission then).
  UINT ScheduleRetransmit(const WCHAR* key, DWORD start_tick);

  // The timer dispatch: kind 100 -> OnInviteExpired, 200 -> Retransmit, 300 ->
  // the core's OnSubscriptionExpired. Worker thread.
  bool OnTimer(CTimerItem* item) override;

  // Posts the 408 "Request Timeout" event of the transaction whose current text
  // is `text` (a request, or a 2xx that never got its ACK; its whole wire
  // text, NULs included). Nothing without a core or when the text does not
  // parse. REQUIRES: table lock held.
  void PostTimeout(const CString& text);
  // Answers 487 to the INVITE of transaction_id while it is proceeding and posts
  // event 18. Takes the table lock.
  void OnInviteExpired(const WCHAR* transaction_id);
  // One retransmission step of the item's transaction. True to keep the item.
  // Takes the table lock.
  bool Retransmit(CTimerItem* item);
  // Removes transactions finished for at least `period_ms` and their stay
  // after the end (StayAfterEnd), and every one older than one hour.
  // REQUIRES: table lock held.
  void Sweep(DWORD period_ms);
  // Removes the ended transactions whose stay after their end has passed at
  // GetTickCount(): over UDP a non-INVITE server transaction stays 64 T1 after
  // its final answer (Timer J), a server INVITE T4 after its ACK (Timer I), a
  // non-INVITE client transaction T4 after its final answer (Timer K), a client
  // INVITE 64 T1 after a final answer (Timer D; after its first 2xx Timer M, in
  // which a repeated 2xx gets its ACK again and a forked one is passed on and
  // acknowledged on its own); a server INVITE waits for its ACK at most 64 T1
  // (Timer H). Over a stream every stay is 64 T1: a transaction holds a use of
  // the accepted connection, which closes with its last use. Called by the
  // collector every kEndStepMs. REQUIRES: table lock held.
  void ExpireEnded();
  // How long `transaction` stays after its last change (m_dwTick) as above; -1
  // while it has not ended.
  int64_t StayAfterEnd(const CSipTransaction& transaction) const;

  // Transactions older than this are removed by the sweep whatever their state.
  static constexpr DWORD kMaxAgeMs = 3600000;
  // RFC 3261's T4: the longest a message stays in the network.
  static constexpr DWORD kT4Ms = 5000;
  // The collector's step for ExpireEnded.
  static constexpr DWORD kEndStepMs = 200;

 private:
  // An ended transaction waiting for its stay to pass: its key and its tick
  // when it ended. One queue per length of stay keeps each in end order.
  struct EndNote {
    CString key;
    DWORD tick;
  };
  static DWORD GarbageCollection(LPVOID self);
  void RunCollector();
  void DeleteAllLocked();
  // What Update reads of a message.
  struct Facts {
    bool isRequest;
    SIP_METHOD_TYPE method;
    int status;
    const CString* toTag;  // null when the message has no To
  };
  // Update's state change; NoteIfEnded queues the transaction when it ended.
  bool ApplyUpdate(CSipTransaction* transaction, bool sent, const CString& text,
                   const Facts& message);
  void NoteIfEnded(const CSipTransaction& transaction);
  std::deque<EndNote>& EndQueueFor(int64_t stay);

  std::atomic<bool> m_bStopCollector{false};
  std::atomic<DWORD> m_dwT1{500};
  std::atomic<DWORD> m_dwT2{32000};
  std::atomic<DWORD> m_dwCollectPeriod{60000};
  HANDLE m_hCollector = nullptr;
  HANDLE m_hStopEvent = nullptr;
  CCriticalSection m_lock;
  ISipTransactionCore* m_pCore = nullptr;
  int m_nLastError = SIP_TRANSACTION_ERROR_NONE;
  // Ended transactions by length of stay: none, T4, 64 T1 (table lock).
  std::deque<EndNote> m_endsNow;
  std::deque<EndNote> m_endsT4;
  std::deque<EndNote> m_endsLong;
};
