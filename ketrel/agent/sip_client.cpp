// CSipClient: construction and destruction of its parts, session start and
// stop, the setters and getters, challenges and the state queries.
#include "ketrel/agent/sip_client.h"

#include <mutex>

#include "ketrel/agent/basic_operator.h"
#include "ketrel/agent/sip_config.h"
#include "ketrel/agent/sip_subscription_table.h"
#include "ketrel/agent/srv_socket.h"
#include "ketrel/support/file_logger.h"
#include "ketrel/support/ip_util.h"
#include "platform/base/errors.h"

namespace {

// The library's fixed file version, most significant part first. The build has
// no version resource; these are the four 16-bit parts it would hold.
constexpr int kFileVersion[4] = {1, 0, 0, 0};

// Zero is accepted and SIP_METHOD_TABLE_COUNT is not. The cast lets a negative value forced into
// the enum be caught too.
bool InMethodTable(SIP_METHOD_TYPE method) {
  return static_cast<int>(method) >= 0 && static_cast<int>(method) < SIP_METHOD_TABLE_COUNT;
}

}  // namespace

// Builds the parts in the order of their dependence: the configuration first, then the core, then
// the server socket, which takes the core and the address family of the configured local address.
// Nothing listens yet; SIPSessionInitialize starts the session. The client owns all three parts,
// and they hold pointers to one another, so the destructor has to take them apart in a fixed
// order.
CSipClient::CSipClient(HWND window)
    : m_pCore(nullptr), m_pConfig(new CSipConfig()), m_pSrvSocket(nullptr) {
  m_pCore = new BasicOperator();
  m_pSrvSocket = new CSrvSocket(m_pCore, CIPv6Util::IsIPv6(m_pConfig->GetLocalAddr()));
  m_pCore->SetEventWindow(window);
  m_pCore->SetConfig(m_pConfig);
  m_pCore->SetConnManager(m_pSrvSocket->GetManager());
  // A call answered after this side cancelled it ends with a BYE, whose
  // answer tells the application (event 30).
  m_pCore->SetUnwantedDialogHandler(
      [this](const CString& dialog_key) { return SIPTerminateCall(dialog_key) == 1; });
  // Like the handler above, this one captures the client itself, so it must not be called once the
  // client is going away; the destructor closes the timer queue before anything else is freed.
  m_pCore->SetServedSubscriptionExpiredHandler(
      [this](const CString& dialog_key, int kind, const CString& event_id, bool last) {
        EndExpiredSubscription(dialog_key, kind, event_id, last);
      });
  m_pSrvSocket->SetConfig(m_pConfig);
  // The subscription table belongs to the configuration but its timers run in the core's queue,
  // which ties together two objects that are deleted separately.
  m_pConfig->GetSubscriptionTable()->SetTimerQueue(&m_pCore->GetTransactionTable());
}

CSipClient::~CSipClient() {
  // A client may be deleted without SIPSessionDestroy, so a running server is stopped here first.
  if (IsRunning()) m_pSrvSocket->Stop();
  // Transactions and dialogs hold uses of connections that the server socket's
  // manager deletes with itself: they go first, and no timer may reach them.
  m_pCore->GetTransactionTable().Close();
  m_pCore->ClearTables();
  delete m_pSrvSocket;
  m_pSrvSocket = nullptr;
  // The subscription table's timers live in the core's queue: it lets go of
  // them before the queue goes.
  m_pConfig->GetSubscriptionTable()->RemoveAll();
  delete m_pCore;
  m_pCore = nullptr;
  // The configuration goes last because both the core and the server socket were given a pointer
  // to it.
  delete m_pConfig;
  m_pConfig = nullptr;
}

// The null test covers the constructor before the server socket exists and the destructor after it
// is deleted.
bool CSipClient::IsRunning() const { return m_pSrvSocket != nullptr && m_pSrvSocket->IsRunning(); }

ISipConfig* CSipClient::Config() const { return m_pConfig; }

void CSipClient::setAppHandle(HWND window) { m_pCore->SetEventWindow(window); }

int CSipClient::SIPSessionInitialize() {
  // A second call counts as success and changes nothing, whereas SIPSessionDestroy on a stopped
  // client returns 0.
  if (IsRunning()) {
    m_pConfig->Log(3, u"SIPSessionInitialize aleady performed. return TRUE!!");
    return 1;
  }
  const int port = m_pConfig->GetRecvPort();
  // SIPSessionDestroy closes this queue, so it has to be opened again for every session, and
  // before the server starts to deliver messages that may need timers.
  m_pCore->GetTransactionTable().Open();
  if (!m_pSrvSocket->Start(port)) {
    // The error is read before logging, which may itself change the thread's last error, and put
    // back afterwards so that the caller can still query it.
    const DWORD error = GetLastError();
    m_pConfig->Log(3, u"SIPSessionInitialize failed. [%s:%d] WSE [%s]", m_pConfig->GetLocalAddr(),
                   port, CIPv6Util::getErrorMessage(error));
    SetLastError(error);
    return 0;
  }
  CSipTransactionTable& table = m_pCore->GetTransactionTable();
  m_pConfig->Log(3,
                 u"SIPSessionInitialize success. [v%s] [sip:%s:%d]\r\nUAC Transport: %d / Peer "
                 u"Port: %d / T1,T2: [%d,%d] / ServerMode: %d\r\nContact Uri: %s\r\nAllow: %s",
                 getVersion(), m_pConfig->GetLocalAddr(), port,
                 static_cast<int>(m_pConfig->GetTransportType()), m_pConfig->GetPeerRecvPort(),
                 static_cast<int>(table.GetT1()), static_cast<int>(table.GetT2()),
                 m_pConfig->IsServerMode() ? 1 : 0, m_pConfig->GetContactUri(),
                 m_pConfig->GetAllow());
  return 1;
}

int CSipClient::SIPSessionDestroy() {
  if (!IsRunning()) {
    m_pConfig->Log(3, u"SIPSessionDestroy aleady performed. return FALSE!!");
    return 0;
  }
  // The dispatch thread runs on until the server socket stops: the closed
  // queue starts no timer worker for what it still does.
  m_pCore->GetTransactionTable().Close();
  m_pSrvSocket->Stop();
  // The tables are cleared only after the server socket has stopped, when the dispatch thread can
  // no longer add entries to them, and before the TCP thread is stopped.
  m_pCore->ClearTables();
  m_pSrvSocket->StopTcpThread();
  // Subscriptions do not outlive the session; a later SIPSessionInitialize starts with an empty
  // table.
  m_pConfig->GetSubscriptionTable()->RemoveAll();
  m_pConfig->Log(3, u"SIPSessionDestroy successful..");
  return 1;
}

const WCHAR* CSipClient::getVersion() {
  static CString version;
  static std::once_flag once;
  // Threads that arrive together wait until the text is complete. It is never changed after that,
  // so the returned pointer stays valid and can be shared.
  std::call_once(once, [] {
    version.Format(u"%d.%d.%d.%d", kFileVersion[0], kFileVersion[1], kFileVersion[2],
                   kFileVersion[3]);
  });
  return version.GetString();
}

// --- Settings ------------------------------------------------------------------------

int CSipClient::SIPGetRecvPort() { return m_pConfig->GetRecvPort(); }

bool CSipClient::SIPSetRecvPort(int port) {
  // The port is read once, when the session starts, so a change during a session would leave the
  // setting and the listening socket in disagreement.
  if (IsRunning()) {
    m_pConfig->Log(2, u"SIPSetRecvPort(%d) Failed!! Because server running.", port);
    return false;
  }
  m_pConfig->SetRecvPort(port);
  return true;
}

int CSipClient::SIPGetPeerRecvPort() { return m_pConfig->GetPeerRecvPort(); }

bool CSipClient::SIPSetPeerRecvPort(int port) {
  if (IsRunning()) {
    m_pConfig->Log(2, u"SIPSetPeerRecvPort(%d) Failed!! Because server running.", port);
    return false;
  }
  m_pConfig->SetPeerRecvPort(port);
  return true;
}

int CSipClient::SIPSetCallAccept(bool accept) {
  m_pConfig->Log(4, u"called setAcceptFlag(%d)", accept ? 1 : 0);
  // Unlike the ports and the local address, this setting can be changed during a session.
  m_pConfig->SetCallAccept(accept);
  return 1;
}

const WCHAR* CSipClient::getLocalAddr() { return m_pConfig->GetLocalAddr(); }

bool CSipClient::setLocalAddr(const WCHAR* address) {
  // Null is treated as an empty address, both in the log and in the configuration.
  const WCHAR* shown = address != nullptr ? address : u"";
  if (IsRunning()) {
    m_pConfig->Log(2, u"setLocalAddr(%s) Failed!! Because server running.", shown);
    return false;
  }
  m_pConfig->Log(3, u"setLocalAddr(%s) success !!", shown);
  m_pConfig->SetLocalAddr(shown, false);
  // The address is read back from the configuration, which decides what is stored. The family and
  // the bind address must be updated together, or the next start would combine a socket of one
  // family with an address of the other.
  m_pSrvSocket->SetIPv6(CIPv6Util::IsIPv6(m_pConfig->GetLocalAddr()));
  m_pSrvSocket->SetBindAddress(m_pConfig->GetLocalAddr());
  return true;
}

bool CSipClient::setLocalAddrByHint(const WCHAR* hint) {
  const WCHAR* shown = hint != nullptr ? hint : u"";
  if (IsRunning()) {
    m_pConfig->Log(2, u"setLocalAddrByHint(%s) Failed!! Because server running.", shown);
    return false;
  }
  // The second argument marks the text as a hint, so the address in use may differ from it; that
  // is why the log line follows the call and shows both.
  m_pConfig->SetLocalAddr(shown, true);
  m_pConfig->Log(3, u"setLocalAddrByHint(%s) success!! Now, IP=[%s].", shown,
                 m_pConfig->GetLocalAddr());
  m_pSrvSocket->SetIPv6(CIPv6Util::IsIPv6(m_pConfig->GetLocalAddr()));
  m_pSrvSocket->SetBindAddress(m_pConfig->GetLocalAddr());
  return true;
}

void CSipClient::setLoggingEnv(const WCHAR* folder, int level, int keep_count) {
  // Logged before the logger is changed, so the call is recorded under the previous level and
  // folder.
  m_pConfig->Log(3, u"called setLoggingEnv(%s, %d, %d)", folder != nullptr ? folder : u"", level,
                 keep_count);
  CFileLogger* logger = m_pConfig->GetLogger();
  logger->setLogLevel(level);
  logger->setLogDirectory(folder != nullptr ? folder : u"");
  logger->setKeepCount(keep_count);
}

bool CSipClient::SIPSetExpires(long seconds) {
  m_pConfig->SetExpires(static_cast<int>(seconds));
  return true;
}

long CSipClient::SIPGetExpires() { return m_pConfig->GetExpires(); }

bool CSipClient::SIPSetRetryAfter(long seconds) {
  m_pConfig->SetRetryAfter(static_cast<int>(seconds));
  return true;
}

long CSipClient::SIPGetRetryAfter() { return m_pConfig->GetRetryAfter(); }

const WCHAR* CSipClient::SIPGetMySID() { return m_pConfig->GetMySID(); }

bool CSipClient::SIPSetMySID(const WCHAR* identity) {
  const WCHAR* value = identity != nullptr ? identity : u"";
  m_pConfig->Log(3, u"called SIPSetMySID(%s)", value);
  m_pConfig->SetMySID(value);
  return true;
}

const WCHAR* CSipClient::SIPGetMyDisplayName() { return m_pConfig->GetMyDisplayName(); }

bool CSipClient::SIPSetMyDisplayName(const WCHAR* name) {
  m_pConfig->SetMyDisplayName(name != nullptr ? name : u"");
  return true;
}

CString CSipClient::SIPSetExtensionInfo(const WCHAR* key, const WCHAR* value) {
  // "contact-param" is the one key handled. Any other key gives an empty text, which looks the
  // same as a parameter that was empty before.
  if (key == nullptr || CString(key) != u"contact-param") return CString();
  CString previous = m_pConfig->GetContactParam();
  // Null clears the parameter; the caller still gets the previous value.
  if (value == nullptr) {
    m_pConfig->SetContactParam(u"");
    return previous;
  }
  CString text(value);
  text.Trim();
  // The stored text is ready to be appended to a contact: "a=1" becomes ";a=1", and ";a=1" stays
  // as it is. A text of blanks is empty after trimming and gets no semicolon; the emptiness test
  // also keeps the first character from being read when there is none.
  if (!text.IsEmpty() && text[0] != u';') text = CString(u";") + text;
  m_pConfig->SetContactParam(text);
  return previous;
}

void CSipClient::SIPSetAllow(const WCHAR* text) { m_pConfig->SetAllow(text); }

void CSipClient::SIPSetRetransmitEnv(int t1_ms, int t2_ms) {
  m_pConfig->Log(3, u"called SIPSetRetransmitEnv(%d, %d)", t1_ms, t2_ms);
  // A T1 of 200 or less rejects the whole call, so T2 keeps its value too; 201 is the smallest T1
  // accepted.
  if (t1_ms <= 200) return;
  CSipTransactionTable& table = m_pCore->GetTransactionTable();
  // Both values change under one hold of the table's lock, so code that also holds it sees either
  // the old pair or the new one.
  CSipTransactionTable::Guard guard(table);
  table.SetT1(static_cast<DWORD>(t1_ms));
  table.SetT2(static_cast<DWORD>(t2_ms));
}

int CSipClient::SIPGetRetransmitT1() {
  return static_cast<int>(m_pCore->GetTransactionTable().GetT1());
}

int CSipClient::SIPGetRetransmitT2() {
  return static_cast<int>(m_pCore->GetTransactionTable().GetT2());
}

bool CSipClient::SIPSetAutoAction(int bits) {
  m_pConfig->SetAutoAction(bits);
  return true;
}

bool CSipClient::SIPSetClientTransportType(SIP_TRANSPORT_TYPE type) {
  m_pConfig->Log(3, u"called SIPSetClientTransportType(%d)", static_cast<int>(type));
  m_pConfig->SetTransportType(type);
  return true;
}

bool CSipClient::SIPSetListenMode(int bits) {
  m_pConfig->Log(3, u"called SIPSetListenMode(%d)", bits);
  return true;
}

// --- Extra headers, event packages, option tags ---------------------------------------

bool CSipClient::SIPAppendHeader(const WCHAR* name, const WCHAR* value, SIP_METHOD_TYPE method) {
  // Null texts are stored as empty ones. SIPClearHeaders, in contrast, passes a null name on
  // unchanged.
  m_pConfig->AppendHeader(name != nullptr ? name : u"", value != nullptr ? value : u"", method);
  return true;
}

bool CSipClient::SIPClearHeaders(const WCHAR* name, SIP_METHOD_TYPE method) {
  m_pConfig->ClearHeaders(name, method);
  return true;
}

bool CSipClient::SIPAppendSupportedEvent(SIP_EVENT_TYPE event, int min_expires, int max_expires,
                                         const WCHAR* name) {
  const int row = static_cast<int>(event);
  // A user-defined event has no name of its own, so USER1 to USER9 need one from the caller; for
  // the other types the name may be null. A refused event never gets to the configuration.
  const bool refused =
      row == SIP_EVENT_TYPE_UNKNOWN ||
      (row >= SIP_EVENT_TYPE_USER1 && row <= SIP_EVENT_TYPE_USER9 && name == nullptr);
  if (refused || !m_pConfig->AppendSupportedEvent(event, min_expires, max_expires, name)) {
    // One message serves every refusal, the configuration's own included, so the name need not be
    // null when this line appears in the log.
    m_pConfig->Log(1, u"SIPAppendSupportedEvent: wrong paramerter (nEvent[%d], szEvent is NULL)",
                   row);
    return false;
  }
  return true;
}

bool CSipClient::SIPClearSupportedEvents() {
  m_pConfig->ClearSupportedEvents();
  return true;
}

bool CSipClient::SIPSetSupportedExtension(SIP_OPTION_TAG tag, int value) {
  if (!m_pConfig->AddOptionTag(tag)) return false;
  // The value matters for the timer tag alone and is raised to at least 90: 60 is stored as 90,
  // 1800 as it is. If the tag could not be added, the earlier minimum stays.
  if (tag == SIP_OPTION_TAG_TIMER) m_pConfig->SetMinSE(value < 90 ? 90 : value);
  return true;
}

bool CSipClient::SIPClearSupportedExtension(SIP_OPTION_TAG tag) {
  // Values set through SIPSetSupportedExtension are at least 90, so -1 cannot be mistaken for one.
  // It is stored whether or not the tag was in the list.
  if (tag == SIP_OPTION_TAG_TIMER) m_pConfig->SetMinSE(-1);
  return m_pConfig->RemoveOptionTag(tag);
}

// --- Challenges ----------------------------------------------------------------------

bool CSipClient::AUTHSetChallengeValues(SIP_METHOD_TYPE method, const WCHAR* realm,
                                        const WCHAR* nonce, const WCHAR* domain,
                                        const WCHAR* opaque, const WCHAR* algorithm,
                                        const WCHAR* qop) {
  return m_pConfig->SetChallengeValues(method, realm, nonce, domain, opaque, algorithm, qop);
}

void CSipClient::AUTHClearChallengeValues(SIP_METHOD_TYPE method) {
  m_pConfig->ClearChallenge(method);
}

bool CSipClient::AUTHUpdateNonce(SIP_METHOD_TYPE method, const WCHAR* nonce) {
  return m_pConfig->UpdateChallengeNonce(method, nonce);
}

void CSipClient::AUTHStale() { m_pConfig->SetStale(); }

// --- Queries -------------------------------------------------------------------------

const WCHAR* CSipClient::SIPGetStatusCodeDescription(int code) {
  return CSipResponseBuilder::GetReasonPhrase(code);
}

const WCHAR* CSipClient::SIPGetMethodTypeStr(SIP_METHOD_TYPE type) {
  // The name lookup is reached only with a type inside the method table; others give an empty
  // text, never null.
  if (!InMethodTable(type)) return u"";
  return CSipMessage::GetMethodName(type);
}

TRANSACTION_STATE CSipClient::SIPGetTransactionState(const WCHAR* key) {
  if (key == nullptr) return TRANSACTION_STATE_NONE;
  CSipTransactionTable& table = m_pCore->GetTransactionTable();
  // The lock covers the lookup only. The state is returned by value and may be out of date as soon
  // as the lock is released.
  CSipTransactionTable::Guard guard(table);
  return table.GetState(key);
}

// Finds the dialog, copies its Call-ID and local sequence number, and asks for the state of the
// transaction whose key they form. The result therefore speaks of the dialog's latest local
// request, not of the dialog as a whole.
TRANSACTION_STATE CSipClient::SIPGetDialogState(const WCHAR* dialog_key) {
  CString call_id;
  int local_cseq = -1;
  if (dialog_key != nullptr) {
    CSipDialogTable& dialogs = m_pCore->GetDialogTable();
    // The lock ends with this block, before SIPGetTransactionState takes the transaction table's
    // lock, so the two are not held together here. The dialog pointer must not be used beyond the
    // block, which is why the values are copied.
    CSipDialogTable::ScopedLock hold(dialogs);
    CSipDialog* dialog = dialogs.Find(dialog_key);
    if (dialog != nullptr) {
      call_id = dialog->callId;
      local_cseq = dialog->localCSeq;
    }
  }
  // A null or unknown dialog gets this far too, with an empty Call-ID and -1, and the table is
  // asked for that key.
  const CString key = CSipTransaction::MakeKey(true, call_id, local_cseq);
  return SIPGetTransactionState(key);
}

bool CSipClient::isEndTransactionState(TRANSACTION_STATE state) {
  const int value = static_cast<int>(state);
  // This rests on the numeric order of the states: 0 and everything from 4 up count as ended, 1 to
  // 3 as still in progress. A state inserted into the enum shifts the boundary.
  return value == 0 || value >= 4;
}

void CSipClient::SIPFreeEventMessage(int /*event_type*/, SIP_EVENT_MESSAGE* record) {
  // The record alone is enough to free it, so the event type is ignored. The application must not
  // use the record afterwards.
  SipFreeEventMessage(record);
}
