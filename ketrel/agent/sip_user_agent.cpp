// CSipUserAgent: construction, status names, login, logout, presence and the
// critical-event NOTIFY.
#include "ketrel/agent/sip_user_agent.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "ketrel/agent/basic_operator.h"
#include "ketrel/agent/sip_event_message.h"
#include "ketrel/agent/kavune_request.h"
#include "ketrel/agent/sip_config.h"
#include "ketrel/agent/sip_dialog.h"
#include "ketrel/agent/sip_response_shaper.h"
#include "ketrel/agent/sip_tcp_conn_manager.h"
#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/sip_transaction_table.h"
#include "ketrel/agent/srv_socket.h"
#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_name_addr.h"
#include "ketrel/message/sip_single_headers.h"
#include "ketrel/support/xml_node.h"
#include "ketrel/message/sip_contact.h"
#include "platform/base/time.h"
#include "platform/base/utf.h"
#include "ketrel/support/util.h"
#include "ketrel/support/xml_doc.h"

namespace {

// REGISTER expiry of a login: the session lasts until logout.
constexpr int kLoginExpires = 0x6FFFFFFF;

// Exact comparison, case included. The loop ends at the first difference or at the end of `a`; the
// last test is then true only if both texts ended together, so "conf" and "con" differ. Neither
// pointer may be null, which the callers check first.
bool Equal(const WCHAR* a, const WCHAR* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

}  // namespace

// The position is the KAVUNE_IM_STATUS value in both directions: getIMStatusStr indexes with it
// and getIMStatus casts it back. A new status needs the enum, the count and this table changed
// together.
const WCHAR* const CSipUserAgent::IM_STATUS[kImStatusCount] = {
    u"unknown", u"offline", u"online", u"away", u"conf", u"lunch", u"busy", u"aoffline", u"dnd"};
// Same rule for KAVUNE_TEL_STATUS. The two tables share words but not values: "busy" is 4 here and
// 6 in IM_STATUS, and "unknown" is 8 here and 0 there.
const WCHAR* const CSipUserAgent::TEL_STATE[kTelStatusCount] = {
    u"idle", u"offering", u"dialtone", u"ringback", u"busy", u"conf",
    u"hold", u"disconn",  u"unknown",  u"dnd",      u"out"};

CSipUserAgent::CSipUserAgent(HWND window, KavuneRequestCallback callback) : CSipClient(window) {
  GetServerSocket()->SetKavuneCallback(callback);
  GetServerSocket()->GetManager()->SetKavuneMessageHandler(&kavune::KavuneMessageHandlerEntry);
}

// This body runs before the base class's destructor, so the workers are stopped while the client
// is still whole, even if SIPSessionDestroy was not called.
CSipUserAgent::~CSipUserAgent() { GetServerSocket()->GetManager()->Workers().Stop(); }

int CSipUserAgent::SIPSessionInitialize() {
  // Undoes the Stop() of an earlier SIPSessionDestroy, so that a stopped client can be started
  // again.
  GetServerSocket()->GetManager()->Workers().Reopen();
  return CSipClient::SIPSessionInitialize();
}

int CSipUserAgent::SIPSessionDestroy() {
  // The extension's workers end (a blocked reply is woken) before the
  // connections and callbacks they use go; none starts until a new start.
  GetServerSocket()->GetManager()->Workers().Stop();
  return CSipClient::SIPSessionDestroy();
}

void CSipUserAgent::setAdminEvtHandler(AdminEvtHandler handler) {
  GetServerSocket()->SetAdminEvtHandler(handler);
}

CFileLogger* CSipUserAgent::getFileLogger() { return GetSipConfig()->GetLogger(); }

void CSipUserAgent::setServerMode(int mode) { GetSipConfig()->SetServerMode(mode == 1); }

int CSipUserAgent::isServerMode() const { return GetSipConfig()->IsServerMode() ? 1 : 0; }

void CSipUserAgent::deleteDialog(const WCHAR* dialog_key) {
  if (!GetSipConfig()->IsServerMode() || dialog_key == nullptr) return;
  CSipDialogTable& dialogs = GetCore()->GetDialogTable();
  CSipDialogTable::ScopedLock hold(dialogs);
  dialogs.Remove(dialog_key);
}

const WCHAR* CSipUserAgent::getIMStatusStr(unsigned char status) {
  // The status is unsigned, so the upper bound is the only one to test before indexing.
  return status < kImStatusCount ? IM_STATUS[status] : IM_STATUS[IM_UNKNOWN];
}

const WCHAR* CSipUserAgent::getTelStatusStr(unsigned char status) {
  return status < kTelStatusCount ? TEL_STATE[status] : TEL_STATE[TEL_UNKNOWN];
}

CSipUserAgent::KAVUNE_IM_STATUS CSipUserAgent::getIMStatus(const WCHAR* name) {
  if (name == nullptr) return IM_UNKNOWN;
  // Entry 0 is skipped because "unknown" ends at IM_UNKNOWN anyway, like a name that is not found.
  for (int i = 1; i < kImStatusCount; ++i) {
    if (Equal(name, IM_STATUS[i])) return static_cast<KAVUNE_IM_STATUS>(i);
  }
  return IM_UNKNOWN;
}

CSipUserAgent::KAVUNE_TEL_STATUS CSipUserAgent::getTelStatus(const WCHAR* name) {
  if (name == nullptr) return TEL_UNKNOWN;
  // Starts at 0, unlike getIMStatus, because entry 0 is the real state "idle".
  for (int i = 0; i < kTelStatusCount; ++i) {
    if (Equal(name, TEL_STATE[i])) return static_cast<KAVUNE_TEL_STATUS>(i);
  }
  return TEL_UNKNOWN;
}

CString CSipUserAgent::MakeLoginBody(const WCHAR* entity, const WCHAR* password,
                                     const WCHAR* client, const WCHAR* device) {
  CString body;
  body.Format(u"<?xml version=\"1.0\"?><login entity=\"%s\"", entity);
  body.AppendFormat(u" password=\"%s\" ", CUtil::EncryptPasswd(password).GetString());
  body.AppendFormat(u" client=\"%s\" device=\"%s\" />", client, device);
  return body;
}

// `im` chooses the element and also the table in which `status` is looked up: 5 becomes
// <im>lunch</im> with it and <tel>conf</tel> without it.
CString CSipUserAgent::MakePresenceBody(const WCHAR* entity, unsigned char status, bool im) {
  CString body;
  body.Format(u"<?xml version=\"1.0\"?><presence entity=\"pres:%s\"><tuple id=\"0\">", entity);
  if (im) {
    body.AppendFormat(u"<status><im>%s</im></status></tuple></presence>", getIMStatusStr(status));
  } else {
    body.AppendFormat(u"<status><tel>%s</tel></status></tuple></presence>",
                      getTelStatusStr(status));
  }
  return body;
}

// A result of 1 means that the REGISTER was handed over for sending, not that the login succeeded;
// the login status is not set here.
int CSipUserAgent::SIPLogin(const WCHAR* entity, const WCHAR* password, const WCHAR* client,
                            const WCHAR* device, const WCHAR* registrar, CString* call_id) {
  CSipConfig* config = GetSipConfig();
  if (!IsRunning() || config->IsLoggedIn() ||
      config->CheckLoginPending(&GetCore()->GetTransactionTable()) == 1 || entity == nullptr ||
      password == nullptr || client == nullptr || device == nullptr || registrar == nullptr) {
    return 0;
  }
  {
    // This document only tests whether an XML parser is available. Without one the login is
    // refused before a request is built. The block destroys the document at once.
    CXmlDoc check;
    if (!check.isValidDoc()) {
      config->Log(1, u"SIPLogin() MSXMLParser Load Failed");
      return 0;
    }
  }
  OutgoingRequest request;
  request.name = u"SIPLogin";
  request.parseErrorFormat = u"SIPLogin Message Parse Error\r\nat \"%s\"\r\n%s";
  request.method = SIP_METHOD_REGISTER;
  request.callId = config->NewCallId();
  // Written before the send, so the caller has the Call-ID even when the send fails and the result
  // is 0.
  if (call_id != nullptr) *call_id = request.callId;
  const CString address = config->MakeNameAddr(entity, nullptr);
  const CString body = MakeLoginBody(entity, password, client, device);
  // A REGISTER for one's own address names it in both From and To, hence the same text twice.
  BeginRequest(request, config->MakeRequestUri(registrar), address, address);
  CString& text = request.text;
  // Prints as 1879048191, about 59 years in seconds, which still fits the signed int that %d
  // expects.
  text.AppendFormat(u"Expires: %d\r\n", kLoginExpires);
  text.AppendFormat(u"Contact: %s\r\n", config->GetContactUri().GetString());
  text += u"Content-Type: text/xml\r\n";
  CSipMessage::AppendBody(text, body);
  if (SendRequestTo(request, registrar, config->GetPeerRecvPort()) != 1) return 0;
  // The entity is stored only after a successful send, under a key made from the new Call-ID, so a
  // failed attempt does not replace what was stored before.
  config->SetLoginEntity(CSipTransaction::MakeKey(true, request.callId, 1), entity);
  return 1;
}

int CSipUserAgent::SIPClearLoginStatus(const WCHAR* dialog_key) {
  CSipConfig* config = GetSipConfig();
  // The login status has to be read before it is cleared below, or the dialog would never be
  // removed. Without a login or a key the dialog table is left alone, but status and entity are
  // still reset.
  if (config->IsLoggedIn() && dialog_key != nullptr) {
    CSipDialogTable& dialogs = GetCore()->GetDialogTable();
    CSipDialogTable::ScopedLock hold(dialogs);
    dialogs.Remove(dialog_key);
  }
  config->SetLoginStatus(false);
  config->SetLoginEntity(u"", u"");
  return 1;
}

// Shared path of SIPLogout and SIPUpdatePresence. It works on a copy of the dialog, so this method
// holds no table lock while it builds and sends. `tail` is appended unchanged and must therefore
// complete the message itself: any further headers, the empty line and the body.
int CSipUserAgent::SendDialogRegister(const WCHAR* name, const WCHAR* dialog_key,
                                      const CString& tail) {
  CSipConfig* config = GetSipConfig();
  if (!IsRunning() || (!config->IsServerMode() && !config->IsLoggedIn()) ||
      dialog_key == nullptr || !GetCore()->IsDialog(dialog_key)) {
    return 0;
  }
  DialogSnapshot dialog;
  // The dialog can go between the IsDialog test and this copy, so the copy has to report success
  // too.
  if (!ReadDialog(dialog_key, dialog)) return 0;
  OutgoingRequest request;
  request.name = name;
  request.method = SIP_METHOD_REGISTER;
  request.callId = dialog.callId;
  request.cseq = NextDialogCSeq(dialog.localCSeq);
  BeginDialogRequest(request, dialog);
  request.text += tail;
  return SendRequestInDialog(request, dialog_key);
}

int CSipUserAgent::SIPLogout(const WCHAR* dialog_key) {
  // The second line break is the empty line that ends the headers, as no body follows. The local
  // login state is not changed here; SIPClearLoginStatus does that.
  return SendDialogRegister(u"SIPLogout", dialog_key, CString(u"Contact: *;expires=0\r\n\r\n"));
}

int CSipUserAgent::SIPUpdatePresence(const WCHAR* dialog_key, unsigned char status, bool im,
                                     const WCHAR* entity) {
  const CString body =
      MakePresenceBody(entity != nullptr ? entity : GetSipConfig()->GetMySID(), status, im);
  CString tail(u"Content-Type: text/xml\r\n");
  CSipMessage::AppendBody(tail, body);
  return SendDialogRegister(u"SIPUpdatePresence", dialog_key, tail);
}

int CSipUserAgent::SIPNotifyCriticalEvent(const WCHAR* dialog_key, const WCHAR* xml) {
  // Unlike SendDialogRegister, this asks for neither a login nor server mode: a running client and
  // an existing dialog are enough.
  if (!IsRunning() || dialog_key == nullptr || xml == nullptr ||
      !GetCore()->IsDialog(dialog_key)) {
    return 0;
  }
  DialogSnapshot dialog;
  if (!ReadDialog(dialog_key, dialog)) return 0;
  OutgoingRequest request;
  request.name = u"SIPNotifyCriticalEvent";
  request.method = SIP_METHOD_NOTIFY;
  request.callId = dialog.callId;
  request.cseq = NextDialogCSeq(dialog.localCSeq);
  {
    CString raised;
    // If the NOTIFY gets number 8, the dialog is raised to 7 here. The block releases the table
    // lock before the request is built and sent.
    raised.Format(u"%d", request.cseq - 1);
    CSipDialogTable& dialogs = GetCore()->GetDialogTable();
    CSipDialogTable::ScopedLock hold(dialogs);
    dialogs.RaiseLocalCSeq(dialog_key, raised);
  }
  // The From text is made from the own name address instead of being left to the dialog, but it
  // must carry the dialog's local tag, by which the peer matches the request to the dialog.
  const CString from = GetSipConfig()->GetOwnNameAddr() + u";tag=" + dialog.localTag;
  BeginDialogRequest(request, dialog, &from);
  CString& text = request.text;
  text += u"Content-Type: text/xml\r\n";
  CSipMessage::AppendBody(text, xml);
  return SendRequestInDialog(request, dialog_key);
}

// Works in three stages: check the transaction and parse its stored request, shape and send the
// answer, then update the dialog table. Dialogs and `dialog_key` are touched only after a
// successful send, so a refused answer leaves them as they were.
int CSipUserAgent::SIPResponseREGISTER(const WCHAR* transaction_key, int status,
                                       const WCHAR* contact, CXmlDoc* document,
                                       CString& dialog_key) {
  CSipConfig* config = GetSipConfig();
  if (!IsRunning()) return 0;
  ServerTransactionSnapshot transaction;
  if (transaction_key == nullptr || !ReadTransaction(transaction_key, transaction)) {
    config->Log(4, u"SIPResponseREGISTER() not found pre recv_msg in TID [%s]",
                transaction_key != nullptr ? transaction_key : u"");
    return 0;
  }
  const bool answerable = transaction.state == TRANSACTION_STATE_TRYING ||
                          transaction.state == TRANSACTION_STATE_PROCEEDING;
  CSipMessage request;
  // The order matters: the headers are looked at only after Parse has succeeded, and To and From
  // only once the header set is known to exist. Later code uses them without further tests.
  if (transaction.client || !answerable || transaction.method != SIP_METHOD_REGISTER ||
      !request.Parse(transaction.requestText) || request.headers == nullptr ||
      request.headers->to == nullptr || request.headers->from == nullptr) {
    config->Log(2, u"SIPResponseREGISTER() not allowed in TID [%s]", transaction_key);
    return 0;
  }
  CSipHeaderSet* headers = request.headers;
  CSipResponseShaper answer(request, status);
  // Must be worked out before SetToTag gives the answer a tag. It is true only if neither the
  // answer nor the transaction had one, which marks a REGISTER that starts a dialog.
  const bool tag_added = answer.GetToTag().IsEmpty() && transaction.localTag.IsEmpty();
  // A tag the transaction already holds is used again, so that answers within it agree; a new one
  // is made only when it has none.
  answer.SetToTag(!transaction.localTag.IsEmpty() ? transaction.localTag : GetCore()->NewTag());
  const CString call_id = headers->callId;
  const CString to_tag = answer.GetToTag();
  const CString from_tag = headers->from->tag;
  const int request_cseq = headers->cseq != nullptr ? headers->cseq->GetNumber() : 0;

  if (config->IsAllowEmpty()) {
    answer.Remove(u"allow");
  } else {
    answer.Set(u"allow", config->GetAllow());
  }
  // Every status other than 200 gets Retry-After, 401 included. The challenge is added for 401
  // alone, and only if the configuration can supply one.
  if (status != 200) {
    CString retry;
    retry.Format(u"%d", static_cast<int>(SIPGetRetryAfter()));
    answer.Set(u"retry-after", retry);
    CString challenge;
    if (status == 401 && config->GetAuthChallenge(challenge, SIP_METHOD_REGISTER)) {
      answer.Set(u"www-authenticate", challenge);
    }
  }
  if (contact != nullptr) {
    answer.Set(u"contact", contact);
  } else {
    answer.Remove(u"contact");
  }
  bool new_login = false;
  bool offline = false;
  if (document != nullptr) {
    answer.SetBody(u"text/xml", document->getXML());
    CXmlNode node;
    // All three conditions are needed for a new login. A "/login" document sent with 403, or in
    // answer to a REGISTER that already had a tag, creates no dialog and goes on to the presence
    // test. That test ignores case, so "Offline" counts too, whereas getIMStatus is exact.
    if (document->selectNode(u"/login", node) && status == 200 && tag_added) {
      new_login = true;
    } else if (document->selectNode(u"/presence/tuple/status", node) &&
               node.getChildText(u"im").CompareNoCase(u"offline") == 0) {
      offline = true;
    }
  }
  if (!SendResponse(u"SIPResponseREGISTER", transaction_key, answer,
                    u"SIPResponseREGISTER() not allowed in TID [%s]")) {
    return 0;
  }
  // This side answers the request, so its own tag is the one in To and the peer's is the one in
  // From.
  const CString key = CSipDialogTable::MakeKey(call_id, to_tag, from_tag);
  CSipDialogTable& dialogs = GetCore()->GetDialogTable();
  if (new_login) {
    CSipConnection* connection = nullptr;
    {
      CSipTransactionTable& table = GetCore()->GetTransactionTable();
      CSipTransactionTable::Guard guard(table);
      CSipTransaction* record = table.Find(transaction_key);
      if (record != nullptr) connection = record->GetConnection();
      // The use is added while the table is locked, because the record may go once the guard ends.
      // It keeps the connection alive until the Release below, and lets the dialog lock be taken
      // without holding both locks.
      if (connection != nullptr) connection->AddUse();
    }
    CString port;
    port.Format(u"%d", transaction.remotePort);
    {
      CSipDialogTable::ScopedLock hold(dialogs);
      // If no dialog is created, `dialog_key` stays as the caller passed it, yet the result is
      // still 1 because the answer has been sent.
      if (dialogs.Create(call_id, to_tag, from_tag, false, &request, transaction.remoteHost, port,
                         connection)) {
        dialog_key = key;
      }
    }
    // Pairs with AddUse and has to be reached whether or not Create succeeded, or the connection
    // would stay in use.
    if (connection != nullptr) connection->Release();
    return 1;
  }
  CSipDialogTable::ScopedLock hold(dialogs);
  // On this path the key is reported without checking that such a dialog exists.
  dialog_key = key;
  if (offline) {
    dialogs.Remove(key);
  } else {
    CString cseq;
    cseq.Format(u"%d", request_cseq);
    dialogs.RaiseRemoteCSeq(key, cseq);
  }
  return 1;
}

namespace {

// Display names, a quoted value with a blank, one with a comma, a q value, a
// parameter without value and an entry without parameters.
constexpr WCHAR kSampleContacts[] =
    u"\"Test User\" <sip:user1@test.example:5070>;q=0.7;note=\"two words\", "
    u"Second <sip:user2@test.example>;list=\"a,b\";lr, "
    u"<sip:user3@test.example;transport=tcp>;expires=60, "
    u"sip:user4@test.example";

// The conversions must match the snprintf call in SIPInternalTest in order and type: address,
// port, three times the stamp, address, port, body length, body. The stamp goes into the branch,
// the From tag and the Call-ID.
constexpr char kSampleInviteFormat[] =
    "INVITE sip:callee@test.example SIP/2.0\r\n"
    "Via: SIP/2.0/UDP %s:%d;branch=z9hG4bKselftest%u\r\n"
    "Max-Forwards: 70\r\n"
    "From: \"Self Test\" <sip:caller@test.example;user=phone>;tag=self%u\r\n"
    "To: <sip:callee@test.example;user=phone>\r\n"
    "Call-ID: selftest-%u@test.example\r\n"
    "CSeq: 1 INVITE\r\n"
    "Supported: 100rel,replaces\r\n"
    "Reason: SIP;cause=200;text=\"self test\"\r\n"
    "Contact: <sip:caller@%s:%d>\r\n"
    "Content-Type: application/SDP\r\n"
    "Content-Length: %d\r\n"
    "\r\n"
    "%s";

constexpr char kSampleSdp[] =
    "v=0\r\n"
    "o=caller 1 1 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "c=IN IP4 127.0.0.1\r\n"
    "t=0 0\r\n"
    "m=audio 40000 RTP/AVP 0 8 18\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "a=rtpmap:8 PCMA/8000\r\n"
    "a=rtpmap:18 G729/8000\r\n";

}  // namespace

// The Contact walk runs even on a stopped client; only the INVITE needs a running one. The parsed
// values are dropped, as the point is to run the parser over them.
void CSipUserAgent::SIPInternalTest() {
  SIP_EVENT_MESSAGE* record = new SIP_EVENT_MESSAGE();
  SipContact contacts(kSampleContacts);
  for (int i = 0; i < contacts.GetTokenCount(); ++i) {
    static_cast<void>(contacts.GetAddress(i));
    static_cast<void>(contacts.GetDisplayName(i));
  }
  SipFreeEventMessage(record);
  if (!IsRunning()) return;

  CSipConfig* config = GetSipConfig();
  const std::string local = platform::ToUtf8(config->GetLocalAddr());
  const int port = config->GetRecvPort();
  // Each self test is a call of its own: 1, 2, ... in the process's life.
  static std::atomic<unsigned int> counter{0};
  // The atomic increment gives concurrent tests different numbers. With a repeated branch and
  // Call-ID, the receiver could take the INVITE for a retransmission instead of a new call.
  const unsigned int stamp = ++counter;
  char text[2048];
  const int length =
      snprintf(text, sizeof(text), kSampleInviteFormat, local.c_str(), port, stamp, stamp, stamp,
               local.c_str(), port, static_cast<int>(sizeof(kSampleSdp) - 1), kSampleSdp);
  // snprintf returns the length the full text needs, so 2048 or more means it was cut. Such a
  // message is not sent, since its Content-Length would no longer fit its body.
  if (length <= 0 || length >= static_cast<int>(sizeof(text))) return;
  bool sent = false;
  GetServerSocket()->SendDatagram(text, length, config->GetLocalAddr(), port, sent);
}
