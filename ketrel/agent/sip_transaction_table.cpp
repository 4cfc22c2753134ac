// The transaction table: creation and updates of transactions, retransmission,
// time-outs, INVITE expiry and the collector thread.
#include "ketrel/agent/sip_transaction_table.h"

#include <algorithm>
#include <memory>

#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/sip_dialog.h"
#include "ketrel/agent/sip_response_shaper.h"
#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_name_addr.h"
#include "ketrel/message/sip_single_headers.h"
#include "ketrel/message/sip_start_line.h"
#include "ketrel/message/sip_via.h"
#include "platform/base/handles.h"
#include "platform/base/threads.h"
#include "platform/base/time.h"
#include "platform/window/styles.h"
#include "platform/window/window_api.h"

namespace {

// The retransmission interval that would end within this much of T2 is
// stretched to end exactly at T2.
constexpr int64_t kLastIntervalSlackMs = 500;
// The longest interval between repeats of a non-INVITE request, and the
// interval in Proceeding (RFC 3261's T2).
constexpr DWORD kProceedingIntervalMs = 4000;

// Gives 0 for a message without a status line. Update passes that 0 on for requests, where
// ApplyUpdate decides by method and does not read the status.
int StatusOf(const CSipMessage* message) {
  return message->statusLine != nullptr ? message->statusLine->GetStatusCode() : 0;
}

// Picks the event number PostTimeout reports for a request that got no final answer. INFO and
// MESSAGE fall back to the general number 40 when their auto-action bit is set, the same number
// that other methods get by default.
int TimeoutEventType(SIP_METHOD_TYPE method, ISipTransactionCore* core) {
  switch (method) {
    case SIP_METHOD_INVITE:
      return 7;
    case SIP_METHOD_OPTIONS:
      return 31;
    case SIP_METHOD_BYE:
      return 30;
    case SIP_METHOD_CANCEL:
      return 32;
    case SIP_METHOD_REGISTER:
      return 33;
    case SIP_METHOD_SUBSCRIBE:
      return 51;
    case SIP_METHOD_NOTIFY:
      return 37;
    case SIP_METHOD_INFO:
      return core->IsAutoAction(0x10) ? 40 : 38;
    case SIP_METHOD_REFER:
      return 55;
    case SIP_METHOD_MESSAGE:
      return core->IsAutoAction(0x20) ? 40 : 39;
    case SIP_METHOD_PUBLISH:
      return 53;
    default:
      return 40;
  }
}

}  // namespace

// The outputs are emptied first, so values from an earlier call do not survive a message without a
// Via. The host is lowered because host names compare without regard to case, while the branch
// keeps its case: host "Example.COM" with port 5060 gives "example.com:5060".
void TopViaIdentity(CSipHeaderSet& headers, CString& branch, CString& sent_by) {
  branch.Empty();
  sent_by.Empty();
  if (headers.via == nullptr) return;
  headers.via->parameters.GetHeaderParam(u"branch", branch);
  sent_by = headers.via->GetHost();
  sent_by.MakeLower();
  sent_by += u":";
  sent_by += headers.via->GetPort();
}

bool HasMagicCookie(const CString& branch) {
  // The length test asks for at least one character after the seven of the cookie, so "z9hG4bK"
  // alone gives false and "z9hG4bKa" gives true.
  return branch.GetLength() > 7 && branch.Left(7) == u"z9hG4bK";
}

CSipTransactionTable::CSipTransactionTable() : CMapStringToPtr(10) {
  // Created before the thread, because RunCollector waits on it at once. It is a manual-reset
  // event, so it stays signalled however late the collector looks at it.
  m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The collector may run before this constructor returns. That works because the members it reads
  // have their default values before the constructor body starts, and the stop event is already
  // set up.
  m_hCollector = CreateThread(nullptr, 0, &CSipTransactionTable::GarbageCollection, this, 0,
                              nullptr);
  if (m_hCollector == nullptr) {
    MessageBoxW(nullptr, u"GarbageCollection Thread Creation Error", nullptr, MB_OK);
  }
}

CSipTransactionTable::~CSipTransactionTable() {
  {
    Guard guard(*this);
    m_bStopCollector.store(true, std::memory_order_release);
    if (m_hStopEvent != nullptr) SetEvent(m_hStopEvent);
  }
  // Outside the table lock: a timer handler may be waiting for it.
  CTimerQueue::Stop();
  if (m_hCollector != nullptr) {
    // Waits without the table lock. The collector takes that lock for its round, so holding it
    // here would leave the two threads waiting for each other. The event handle must stay open
    // until this wait is over, as the collector waits on it.
    WaitForSingleObject(m_hCollector, INFINITE);
    CloseHandle(m_hCollector);
    m_hCollector = nullptr;
  }
  if (m_hStopEvent != nullptr) {
    CloseHandle(m_hStopEvent);
    m_hStopEvent = nullptr;
  }
  // By now the collector has ended and the timer queue was stopped, so the records can go without
  // either of them reaching a deleted one.
  Guard guard(*this);
  DeleteAllLocked();
}

// T1 is read here, so a later SetT1 does not change the period until SetT2 is called again. The
// product is formed in 64 bits to avoid overflow and the result is capped at 0xFFFFFFFE. With T1
// 500 and T2 32000 the period is 32000, since 500 x 64 equals T2 and both exceed 6000.
void CSipTransactionTable::SetT2(DWORD t2_ms) {
  m_dwT2.store(t2_ms);
  const uint64_t t1_times_64 = static_cast<uint64_t>(m_dwT1.load()) * 64;
  const uint64_t period = std::max<uint64_t>({t1_times_64, t2_ms, 6000});
  m_dwCollectPeriod.store(static_cast<DWORD>(std::min<uint64_t>(period, 0xFFFFFFFEu)));
}

// Builds the record privately and stores it last: the method is checked, then the key, then a
// client's text is sent. The unique_ptr frees the record on an early return after it is made, so a
// failed call leaves the table as it was.
CSipTransaction* CSipTransactionTable::Create(bool client, const WCHAR* call_id, int cseq,
                                              SIP_METHOD_TYPE method, const CString& text,
                                              CSipMessage* message,
                                              CSipConnection* connection) {
  // These two belong to a transaction that exists already; ApplyUpdate applies them to its record.
  if (method == SIP_METHOD_ACK || method == SIP_METHOD_CANCEL) {
    m_nLastError = SIP_TRANSACTION_ERROR_NOT_ALLOWED;
    return nullptr;
  }
  auto transaction = std::make_unique<CSipTransaction>();
  transaction->m_strKey = CSipTransaction::MakeKey(client, call_id, cseq);
  transaction->m_bClient = client;
  transaction->m_strCallId = call_id != nullptr ? call_id : u"";
  transaction->m_nCSeq = cseq;
  transaction->m_method = method;
  transaction->m_lastMethod = method;
  transaction->m_strFirstText = text;
  if (connection != nullptr) {
    transaction->m_strRemoteAddr = connection->GetRemoteAddress();
    transaction->m_nRemotePort = connection->GetRemotePort();
  }
  if (message != nullptr && message->isRequest && message->requestLine != nullptr) {
    transaction->m_strRequestUri = message->requestLine->GetRequestURI();
  }
  if (!client && message != nullptr && message->headers != nullptr) {
    TopViaIdentity(*message->headers, transaction->m_strBranch, transaction->m_strSentBy);
  }
  // Tested before the send, so a key already in use does not put a second request on the wire.
  if (Contains(transaction->m_strKey)) {
    m_nLastError = SIP_TRANSACTION_ERROR_EXISTS;
    return nullptr;
  }
  if (client) {
    // A client transaction exists only once its request has left.
    if (connection == nullptr || !connection->Send(transaction->m_strFirstText, nullptr, 0)) {
      m_nLastError = SIP_TRANSACTION_ERROR_SEND;
      return nullptr;
    }
  }
  transaction->m_state = TRANSACTION_STATE_TRYING;
  // This tick has two uses: the time towards T2 counts from it, and the retransmission timer
  // carries a copy by which Retransmit recognises that it still belongs to this record.
  transaction->m_dwTick = GetTickCount();
  // Address and port are read again after the send, so the record holds what the connection
  // reports once the request has gone out.
  if (connection != nullptr) {
    transaction->m_strRemoteAddr = connection->GetRemoteAddress();
    transaction->m_nRemotePort = connection->GetRemotePort();
  }
  transaction->SetConnection(connection);
  // From here the table owns the record; nothing below may return without it being stored.
  CSipTransaction* stored = transaction.release();
  // Calls the base class directly. The table's own SetAt would first look for a record to replace,
  // and the key was found to be free above.
  CMapStringToPtr::SetAt(stored->m_strKey, stored);
  m_nLastError = SIP_TRANSACTION_ERROR_NONE;
  // A client's connection is not null here, because the send above fails without one.
  if (client && connection->IsUdp()) {
    // The count includes the first send. Its zero value has a meaning of its own: Retransmit takes
    // it as "no timer wanted" and ends the timer.
    stored->m_nSendCount = 1;
    ScheduleRetransmit(stored->m_strKey, stored->m_dwTick);
  } else if (client) {
    // A stream repeats nothing, but the request still times out at T2 (64 T1)
    // unless answered, or earlier once its connect failed (looked at when a
    // datagram would be repeated).
    stored->m_nSendCount = 1;
    // The smaller of the two keeps the first look from falling after T2. With the defaults it
    // comes after 500 ms.
    const DWORD first_check = std::min(m_dwT1.load(), m_dwT2.load());
    if (Schedule(first_check, new CRetransmitTimer(stored->m_strKey, stored->m_dwTick)) == 0) {
      stored->m_nSendCount = 0;
    }
  } else {
    // A server transaction starts without a timer. ApplyUpdate starts one when a final answer to
    // an INVITE is sent over UDP.
    stored->m_nSendCount = 0;
  }
  if (client) connection->Register();
  return stored;
}

bool CSipTransactionTable::Update(const WCHAR* key, bool sent, const CString& text,
                                  CSipMessage* message) {
  CSipTransaction* transaction = Find(key);
  if (transaction == nullptr || message == nullptr) return false;
  // Facts holds a pointer to the message's To tag, not a copy, so it is good only while the
  // message lives. ApplyUpdate copies the tag if it keeps it.
  const Facts facts{message->isRequest, message->method, StatusOf(message),
                    message->headers != nullptr && message->headers->to != nullptr
                        ? &message->headers->to->tag
                        : nullptr};
  const bool applied = ApplyUpdate(transaction, sent, text, facts);
  // Must follow ApplyUpdate, because the note records the tick that the change has just set.
  if (applied) NoteIfEnded(*transaction);
  return applied;
}

bool CSipTransactionTable::UpdateAnswer(const WCHAR* key, const CString& text,
                                        SIP_METHOD_TYPE method, int status,
                                        const CString& to_tag) {
  CSipTransaction* transaction = Find(key);
  if (transaction == nullptr) return false;
  // An answer of this side takes the same path as a sent response in Update, without a parsed
  // message: sent is true and isRequest is false.
  const bool applied = ApplyUpdate(transaction, true, text, Facts{false, method, status, &to_tag});
  if (applied) NoteIfEnded(*transaction);
  return applied;
}

// Moves the state machine by one message: responses first, split into received and sent, then ACK,
// then CANCEL. A running timer is stopped by setting m_nSendCount to 0 or by giving m_dwTick a new
// value; the timer item itself is not touched and ends when it next fires. A new timer therefore
// needs the tick set before it is scheduled.
bool CSipTransactionTable::ApplyUpdate(CSipTransaction* transaction, bool sent, const CString& text,
                                       const Facts& message) {
  const SIP_METHOD_TYPE method = message.method;
  CSipConnection* connection = transaction->GetConnection();
  const bool udp = connection != nullptr && connection->IsUdp();
  const CString stored_text = text;  // text may be one of the record's own

  if (!message.isRequest) {
    const int status = message.status;
    // The first non-empty To tag of an answer is kept and later answers do not replace it.
    // OnInviteExpired reuses it, so its 487 carries the same tag as the provisional answers before
    // it.
    if (!transaction->m_bClient && transaction->m_strLocalTag.IsEmpty() &&
        message.toTag != nullptr) {
      transaction->m_strLocalTag = *message.toTag;
    }
    transaction->m_lastMethod = method;
    transaction->m_nStatusCode = status;
    transaction->m_strLastText = stored_text;
    if (!sent) {
      if (transaction->m_bClient && transaction->m_method != SIP_METHOD_INVITE &&
          method != SIP_METHOD_CANCEL && status < 200) {
        // A non-INVITE request goes on being repeated in Proceeding (every
        // kProceedingIntervalMs) and still times out: its timer runs on.
        transaction->m_state = TRANSACTION_STATE_PROCEEDING;
        // Returns before the count and the tick are changed. Retransmit compares the timer's start
        // tick with m_dwTick, so resetting it here would end the timer, and T2 still counts from
        // the first send.
        return true;
      }
      // Stops the repeats. An INVITE answered by 180 goes to Proceeding here and is not sent
      // again; a 200 leads to Completed and a 404 to Terminated.
      transaction->m_nSendCount = 0;
      transaction->m_dwTick = GetTickCount();
      // The method tested is the message's, not the record's: an answer to a CANCEL ends the
      // record whatever its status.
      if (method == SIP_METHOD_CANCEL) {
        transaction->m_state = TRANSACTION_STATE_TERMINATED;
      } else if (status < 200) {
        transaction->m_state = TRANSACTION_STATE_PROCEEDING;
      } else if (status < 300) {
        transaction->m_state = TRANSACTION_STATE_COMPLETED;
      } else {
        transaction->m_state = TRANSACTION_STATE_TERMINATED;
      }
      return true;
    }
    if (method == SIP_METHOD_CANCEL) {
      transaction->m_nSendCount = 0;
      transaction->m_state = TRANSACTION_STATE_TERMINATED;
      transaction->m_dwTick = GetTickCount();
    } else if (status < 200) {
      // The tick is left alone, so a server transaction's age goes on counting from its last
      // earlier change, not from this provisional answer.
      transaction->m_nSendCount = 0;
      transaction->m_state = TRANSACTION_STATE_PROCEEDING;
    } else if (status < 300) {
      transaction->m_state = TRANSACTION_STATE_COMPLETED;
      if (method == SIP_METHOD_INVITE && udp) {
        // The 2xx is repeated until the ACK arrives.
        transaction->m_nSendCount = 1;
        transaction->m_dwTick = GetTickCount();
        ScheduleRetransmit(transaction->m_strKey, transaction->m_dwTick);
      } else {
        // Over a stream the 2xx is not repeated. The record still stays in Completed to take the
        // ACK, and the new tick starts its stay.
        transaction->m_nSendCount = 0;
        transaction->m_dwTick = GetTickCount();
      }
    } else if (method == SIP_METHOD_INVITE && !transaction->m_bClient) {
      // A final failure of an INVITE waits in Completed for its ACK: a
      // repeated INVITE gets it again, and over UDP it is repeated itself
      // (every T1 doubling up to kProceedingIntervalMs) until the ACK comes or
      // 64 T1 pass.
      transaction->m_state = TRANSACTION_STATE_COMPLETED;
      transaction->m_dwTick = GetTickCount();
      if (udp) {
        transaction->m_nSendCount = 1;
        ScheduleRetransmit(transaction->m_strKey, transaction->m_dwTick);
      } else {
        transaction->m_nSendCount = 0;
      }
    } else {
      transaction->m_nSendCount = 0;
      transaction->m_state = TRANSACTION_STATE_TERMINATED;
      transaction->m_dwTick = GetTickCount();
    }
    if (!transaction->m_bClient && transaction->m_method != SIP_METHOD_INVITE && status >= 200) {
      // From its final answer on, a non-INVITE server transaction only answers
      // repeats with that answer: the request's text is not kept for Timer J.
      // Its memory goes too (assigning an empty text would keep the buffer).
      transaction->m_strFirstText.Empty();
      transaction->m_strFirstText.FreeExtra();
    }
    return true;
  }

  if (method == SIP_METHOD_ACK) {
    transaction->m_lastMethod = SIP_METHOD_ACK;
    // The first ACK after a final INVITE answer in Completed gives Confirmed, and a repeated one
    // then gives Terminated. On the server side over UDP both stay kT4Ms, and since the tick is
    // renewed below, a repeated ACK starts that time afresh.
    transaction->m_state = transaction->m_state == TRANSACTION_STATE_COMPLETED
                               ? TRANSACTION_STATE_CONFIRMED
                               : TRANSACTION_STATE_TERMINATED;
    transaction->m_nSendCount = 0;
    transaction->m_dwTick = GetTickCount();
    transaction->m_strLastText = stored_text;
    return true;
  }
  if (method == SIP_METHOD_CANCEL) {
    transaction->m_lastMethod = SIP_METHOD_CANCEL;
    // Back to Trying with a new tick: a CANCEL gets its own full time up to T2, and a timer still
    // running for the earlier message ends itself. A received CANCEL starts no timer.
    transaction->m_state = TRANSACTION_STATE_TRYING;
    transaction->m_strLastText = stored_text;
    transaction->m_dwTick = GetTickCount();
    if (sent && udp) {
      transaction->m_nSendCount = 1;
      ScheduleRetransmit(transaction->m_strKey, transaction->m_dwTick);
    } else {
      transaction->m_nSendCount = 0;
    }
    return true;
  }
  return false;
}

// The pointer is borrowed from the table. It is good while the table lock is held and until a call
// that may remove the record, after which it has to be looked up again.
CSipTransaction* CSipTransactionTable::Find(const WCHAR* key) const {
  if (key == nullptr) return nullptr;
  void* value = nullptr;
  if (!Lookup(key, value)) return nullptr;
  return static_cast<CSipTransaction*>(value);
}

bool CSipTransactionTable::Contains(const WCHAR* key) const { return Find(key) != nullptr; }

TRANSACTION_STATE CSipTransactionTable::GetState(const WCHAR* key) const {
  const CSipTransaction* transaction = Find(key);
  return transaction != nullptr ? transaction->m_state : TRANSACTION_STATE_NONE;
}

SIP_METHOD_TYPE CSipTransactionTable::GetMethod(const WCHAR* key) const {
  const CSipTransaction* transaction = Find(key);
  return transaction != nullptr ? transaction->m_method : SIP_METHOD_UNKNOWN;
}

bool CSipTransactionTable::GetRemote(const WCHAR* key, CString& address, CString& port) const {
  const CSipTransaction* transaction = Find(key);
  if (transaction == nullptr) return false;
  address = transaction->m_strRemoteAddr;
  port.Format(u"%d", transaction->m_nRemotePort);
  return true;
}

bool CSipTransactionTable::Resend(const WCHAR* key) {
  CSipTransaction* transaction = Find(key);
  if (transaction == nullptr || transaction->GetConnection() == nullptr) return false;
  // State, count and tick stay as they are, so sending the text again does not disturb a running
  // timer.
  return transaction->GetConnection()->Send(transaction->GetText(), nullptr, 0);
}

void CSipTransactionTable::SetAt(const WCHAR* key, CSipTransaction* transaction) {
  if (key == nullptr) return;
  CSipTransaction* previous = Find(key);
  // Storing the same record under its key again must not delete it, hence the comparison of
  // pointers.
  if (previous != nullptr && previous != transaction) delete previous;
  CMapStringToPtr::SetAt(key, transaction);
}

void CSipTransactionTable::RemoveAll() { DeleteAllLocked(); }

// Deletes the records while walking the map and clears the map afterwards, so the lock must be
// held throughout. The notes go too, as they refer to keys that no longer exist.
void CSipTransactionTable::DeleteAllLocked() {
  POSITION pos = GetStartPosition();
  while (pos != nullptr) {
    CString key;
    void* value = nullptr;
    GetNextAssoc(pos, key, value);
    delete static_cast<CSipTransaction*>(value);
  }
  // The qualified name matters: the table's own RemoveAll calls this method and would recurse
  // without end.
  CMapStringToPtr::RemoveAll();
  m_endsNow.clear();
  m_endsT4.clear();
  m_endsLong.clear();
}

UINT CSipTransactionTable::ScheduleRetransmit(const WCHAR* key, DWORD start_tick) {
  const UINT id = Schedule(m_dwT1.load(), new CRetransmitTimer(key, start_tick));
  // A closed queue (the session has ended) refuses timers without a fault.
  if (id == 0 && !IsClosed()) MessageBoxW(nullptr, u"Retransmit SetTimer Error", nullptr, MB_OK);
  return id;
}

// Returning true keeps the item for another interval and false ends it. Retransmit is the one
// handler here that may ask for more. The kind decides the cast, so a payload's kind must match
// its class. Once the destructor has set the stop flag, items end unhandled.
bool CSipTransactionTable::OnTimer(CTimerItem* item) {
  if (m_bStopCollector.load(std::memory_order_acquire) || item == nullptr ||
      item->GetPayload() == nullptr) {
    return false;
  }
  switch (item->GetPayload()->GetKind()) {
    case SIP_TIMER_INVITE_EXPIRY:
      OnInviteExpired(
          static_cast<CInviteExpiryTimer*>(item->GetPayload())->m_strTransactionId);
      return false;
    case SIP_TIMER_RETRANSMIT:
      return Retransmit(item);
    case SIP_TIMER_SUBSCRIPTION:
      if (m_pCore != nullptr) m_pCore->OnSubscriptionExpired(item->GetId());
      return false;
    default:
      return false;
  }
}

// Does one of three things under the table lock: ends a timer that no longer fits its record,
// takes a step and sets the next interval, or reports the time-out when T2 has passed or the
// stream failed to connect.
bool CSipTransactionTable::Retransmit(CTimerItem* item) {
  if (item == nullptr || item->GetPayload() == nullptr ||
      item->GetPayload()->GetKind() != SIP_TIMER_RETRANSMIT) {
    return false;
  }
  const auto* payload = static_cast<const CRetransmitTimer*>(item->GetPayload());
  Guard guard(*this);
  CSipTransaction* transaction = Find(payload->m_strKey);
  if (transaction == nullptr || transaction->m_nSendCount == 0 ||
      transaction->m_dwTick != payload->m_dwStartTick) {
    return false;  // stopped or restarted since this timer was set
  }
  const DWORD now = GetTickCount();
  // Unsigned subtraction stays right when the tick counter wraps: a start of 0xFFFFFF00 and a now
  // of 0x100 give 0x200, which is 512 ms.
  const DWORD elapsed = now - payload->m_dwStartTick;
  const DWORD t2 = m_dwT2.load();
  const bool udp = transaction->GetConnection() != nullptr && transaction->GetConnection()->IsUdp();
  // A request whose stream never connected is not answered: it ends now.
  const bool unsent = !udp && transaction->m_bClient && transaction->GetConnection() != nullptr &&
                      transaction->GetConnection()->ConnectFailed();
  if (elapsed < t2 && !udp && transaction->m_bClient && !unsent) {
    // A stream repeats nothing: the timer only looks at the connection.
    const int64_t next = std::min<int64_t>(static_cast<int64_t>(item->GetInterval()) * 2,
                                           static_cast<int64_t>(t2 - elapsed));
    item->SetStartTick(now);
    item->SetInterval(static_cast<DWORD>(next));
    return true;
  }
  if (elapsed < t2 && !unsent) {
    // A client's non-INVITE request is repeated as it was sent, also after a
    // provisional answer was stored; its interval stops growing at
    // kProceedingIntervalMs and is that in Proceeding.
    const bool non_invite = transaction->m_bClient && transaction->m_method != SIP_METHOD_INVITE;
    if (transaction->GetConnection() != nullptr) {
      transaction->GetConnection()->Send(
          non_invite ? transaction->GetRequestText() : transaction->GetText(), nullptr, 0);
    }
    // Keeps the count above zero, which is what lets the next firing go on.
    ++transaction->m_nSendCount;
    // With T1 500 and T2 32000 an INVITE is repeated at about 500, 1500, 3500, 7500 and 15500 ms.
    // An unanswered non-INVITE request follows the same times up to 7500 and then goes every 4000
    // ms up to 27500.
    int64_t next = static_cast<int64_t>(item->GetInterval()) * 2;
    if (non_invite) {
      next = transaction->m_state == TRANSACTION_STATE_PROCEEDING
                 ? static_cast<int64_t>(kProceedingIntervalMs)
                 : std::min<int64_t>(next, kProceedingIntervalMs);
    } else if (!transaction->m_bClient && transaction->m_nStatusCode >= 300) {
      next = std::min<int64_t>(next, kProceedingIntervalMs);
    }
    // For the INVITE above, 15500 + 16000 is 31500, within the slack, so the wait becomes 16500
    // and ends at 32000. Without this a last repeat would go out just before the time-out.
    if (static_cast<int64_t>(elapsed) + next >= static_cast<int64_t>(t2) - kLastIntervalSlackMs) {
      next = static_cast<int64_t>(t2) - static_cast<int64_t>(elapsed);
    }
    item->SetStartTick(now);
    if (next > 0) item->SetInterval(static_cast<DWORD>(std::min<int64_t>(next, 0xFFFFFFFF)));
    return true;
  }
  // A client's request times out as the request, whatever answer was stored.
  const CString text = transaction->m_bClient && transaction->m_method != SIP_METHOD_INVITE
                           ? transaction->GetRequestText()
                           : transaction->GetText();
  PostTimeout(text);
  // The event may have led the core to drop the record; look it up again.
  transaction = Find(payload->m_strKey);
  if (transaction != nullptr && !transaction->m_bClient && transaction->m_method == SIP_METHOD_INVITE) {
    // An answer never acknowledged (Timer H, or the 2xx's): nothing is left to absorb.
    delete transaction;
    RemoveKey(payload->m_strKey);
  } else if (transaction != nullptr) {
    // The record is kept for its stay. A client INVITE over UDP whose stored status is below 200
    // has a stay of 0 and goes at the collector's next round; over a stream it stays 64 T1.
    transaction->m_state = TRANSACTION_STATE_TERMINATED;
    transaction->m_dwTick = GetTickCount();
    NoteIfEnded(*transaction);
  }
  return false;
}

// Parses the text and turns that same message into the 408. The event number, the dialog key and
// the CSeq are therefore taken from it before MakeResponse rewrites it.
void CSipTransactionTable::PostTimeout(const CString& text) {
  ISipTransactionCore* core = m_pCore;
  if (core == nullptr) return;
  CSipMessage message;
  if (!message.Parse(text) || message.headers == nullptr) return;
  int event_type = 40;
  bool in_dialog = false;
  CString key;
  if (!message.isRequest) {
    // A 2xx of this side that never got its ACK: the From party is the peer.
    key = CSipDialogTable::KeyOfMessage(message.headers, false);
    in_dialog = core->IsDialog(key);
  } else {
    event_type = TimeoutEventType(message.method, core);
    key = CSipDialogTable::KeyOfMessage(message.headers, true);
    if (core->IsDialog(key)) {
      in_dialog = true;
      // The request's number was used even though no answer came, so the dialog's local CSeq is
      // brought up to it before the event is posted.
      if (message.headers->cseq != nullptr) {
        core->RaiseDialogLocalCSeq(key, message.headers->cseq->number);
      }
    }
  }
  CSipResponseBuilder::MakeResponse(408, u"Request Timeout", &message);
  message.ClearBody();
  core->PostEvent(event_type, 408, in_dialog, in_dialog ? key.GetString() : nullptr, &message);
}

void CSipTransactionTable::OnInviteExpired(const WCHAR* transaction_id) {
  Guard guard(*this);
  CSipTransaction* transaction = Find(transaction_id);
  // A final answer, a CANCEL or an ACK has moved the state on, and the expiry then has nothing
  // left to do.
  if (transaction == nullptr || transaction->m_state != TRANSACTION_STATE_PROCEEDING) return;
  CSipMessage request;
  if (!request.Parse(transaction->GetRequestText()) || request.headers == nullptr) return;
  // Answered like every other request, with the To tag of its provisional
  // answers.
  CSipResponseShaper answer(request, 487);
  // The tag is chosen in this order: the one the request already carries, the one stored from an
  // earlier answer, and a new one from the core.
  if (answer.RequestToTag().IsEmpty()) {
    answer.SetToTag(!transaction->m_strLocalTag.IsEmpty() || m_pCore == nullptr
                        ? transaction->m_strLocalTag
                        : m_pCore->NewTag());
  }
  const CString response = answer.Encode();
  CSipConnection* connection = transaction->GetConnection();
  // When the send fails the record is left unchanged and the failure is logged; the event below is
  // posted in either case.
  if (connection == nullptr || !connection->Send(response, nullptr, 0)) {
    if (m_pCore != nullptr) {
      CString line;
      line.Format(u"failed sending response %d for INVITE (Expire) to %s", 487,
                  transaction->m_strRemoteAddr.GetString());
      m_pCore->WriteTransactionLog(1, line);
    }
  } else {
    // Moves the INVITE to Completed, and over UDP starts repeating the 487 until its ACK arrives.
    UpdateAnswer(transaction_id, response, answer.GetMethod(), answer.GetCode(),
                 answer.GetToTag());
  }
  if (m_pCore == nullptr) return;
  // The event reports the 487 as written.
  CSipMessage message;
  if (!message.Parse(response) || message.headers == nullptr) return;
  // The To tag is this side's (the local one), the From tag the peer's.
  const CString key = CSipDialogTable::KeyOfMessage(message.headers, false);
  const bool in_dialog = m_pCore->IsDialog(key);
  m_pCore->PostEvent(18, 487, in_dialog, in_dialog ? key.GetString() : nullptr, &message);
}

// The slower pass over the whole table, which also catches records that have no note in the end
// queues, such as one that has sat for an hour without ending.
void CSipTransactionTable::Sweep(DWORD period_ms) {
  const DWORD now = GetTickCount();
  POSITION pos = GetStartPosition();
  while (pos != nullptr) {
    CString key;
    void* value = nullptr;
    // Moves pos on before the record is handled, so removing the current key does not upset the
    // walk.
    GetNextAssoc(pos, key, value);
    auto* transaction = static_cast<CSipTransaction*>(value);
    if (transaction == nullptr) continue;
    const DWORD age = now - transaction->m_dwTick;
    const TRANSACTION_STATE state = transaction->m_state;
    // An INVITE in Completed does not count as finished, because it may still be waiting for its
    // ACK. The first comparison relies on the order of the state values.
    const bool finished =
        state >= TRANSACTION_STATE_TERMINATED ||
        (state == TRANSACTION_STATE_COMPLETED && transaction->m_method != SIP_METHOD_INVITE);
    // A finished transaction also outlasts its own stay (ExpireEnded's).
    if (age >= kMaxAgeMs || (age >= period_ms && finished && age >= StayAfterEnd(*transaction))) {
      delete transaction;
      RemoveKey(key);
    }
  }
}

int64_t CSipTransactionTable::StayAfterEnd(const CSipTransaction& transaction) const {
  const CSipConnection* connection = transaction.GetConnection();
  // A record without a connection is treated as UDP and so gets the stays of that case.
  const bool udp = connection == nullptr || connection->IsUdp();
  const int64_t long_stay = static_cast<int64_t>(m_dwT1.load()) * 64;
  const TRANSACTION_STATE state = transaction.m_state;
  const bool ended = state >= TRANSACTION_STATE_COMPLETED;
  if (!ended) return -1;
  if (!udp) return long_stay;
  if (transaction.m_method == SIP_METHOD_INVITE) {
    if (transaction.m_bClient) {
      // Without a final answer there are no repeats to absorb, so the record can go at once.
      return state == TRANSACTION_STATE_TERMINATED && transaction.m_nStatusCode < 200 ? 0
                                                                                      : long_stay;
    }
    switch (state) {
      case TRANSACTION_STATE_COMPLETED:
        return -1;  // its timer repeats the answer until the ACK, or ends it (Timer H)
      case TRANSACTION_STATE_CONFIRMED:
        return kT4Ms;  // repeated ACKs are absorbed (Timer I)
      default:
        // With a final answer sent, repeated ACKs may still come in; otherwise nothing is
        // expected.
        return transaction.m_nStatusCode >= 200 ? static_cast<int64_t>(kT4Ms) : 0;
    }
  }
  return transaction.m_bClient ? static_cast<int64_t>(kT4Ms) : long_stay;  // Timer K, Timer J
}

// Sorting by length of stay lets ExpireEnded look at the front alone. At the default T1 of 500, 64
// T1 is 32000 and goes to the long queue; a T1 of 78 gives 4992 and shares the queue of T4.
std::deque<CSipTransactionTable::EndNote>& CSipTransactionTable::EndQueueFor(int64_t stay) {
  if (stay <= 0) return m_endsNow;
  if (stay <= static_cast<int64_t>(kT4Ms)) return m_endsT4;
  return m_endsLong;
}

void CSipTransactionTable::NoteIfEnded(const CSipTransaction& transaction) {
  const int64_t stay = StayAfterEnd(transaction);
  if (stay < 0) return;
  // Stores the key and tick rather than a pointer, since the record may be deleted or changed
  // before the note is read. A later change adds another note and leaves this one stale.
  EndQueueFor(stay).push_back(EndNote{transaction.m_strKey, transaction.m_dwTick});
}

// Works through each queue from the front and stops at the first note whose time has not come, so
// a round costs little however many records are waiting.
void CSipTransactionTable::ExpireEnded() {
  const DWORD now = GetTickCount();
  for (std::deque<EndNote>* queue : {&m_endsNow, &m_endsT4, &m_endsLong}) {
    while (!queue->empty()) {
      // A reference into the queue, so pop_front has to come after the last use of note.key.
      const EndNote& note = queue->front();
      CSipTransaction* transaction = Find(note.key);
      if (transaction != nullptr && transaction->m_dwTick == note.tick) {
        // Worked out again rather than stored, so a changed T1 applies to records that have
        // already ended.
        const int64_t stay = StayAfterEnd(*transaction);
        if (stay >= 0 && static_cast<int64_t>(now - note.tick) < stay) break;  // not yet
        if (stay >= 0) {
          delete transaction;
          RemoveKey(note.key);
        }
      }
      // Changed since (a later note stands for it), gone, or removed now.
      queue->pop_front();
    }
  }
}

DWORD CSipTransactionTable::GarbageCollection(LPVOID self) {
  static_cast<CSipTransactionTable*>(self)->RunCollector();
  return 0;
}

// The wait on the stop event doubles as the clock: a time-out means another step, and any other
// result, a failed wait included, ends the thread. The guard lives for one round, so the table is
// free while the collector waits.
void CSipTransactionTable::RunCollector() {
  const DWORD period = m_dwCollectPeriod.load();
  DWORD waited = 0;
  for (;;) {
    if (WaitForSingleObject(m_hStopEvent, kEndStepMs) != WAIT_TIMEOUT) return;
    // Checked again because the stop may be set just after the wait timed out; this avoids another
    // round during shutdown.
    if (m_bStopCollector.load(std::memory_order_acquire)) return;
    Guard guard(*this);
    ExpireEnded();
    // Adds up steps rather than measured time, so the work of the rounds comes on top. A period of
    // 60000 means a sweep every 300 steps of 200 ms.
    waited += kEndStepMs;
    if (waited >= period) {
      waited = 0;
      Sweep(period);
    }
  }
}
