// CSipClient's request and response builders for calls and simple exchanges:
// REGISTER, INVITE, CANCEL, BYE, re-INVITE, OPTIONS, MESSAGE, INFO, the generic
// request, and the answers to received INVITE, OPTIONS and INFO requests; with
// the steps every builder shares (parse, complete, encode, connect, create).
#include <memory>

#include "ketrel/agent/basic_operator.h"
#include "ketrel/agent/sip_client.h"
#include "ketrel/agent/sip_client_text.h"
#include "ketrel/agent/sip_config.h"
#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/sip_dialog.h"
#include "ketrel/agent/sip_param.h"
#include "ketrel/agent/sip_response_shaper.h"
#include "ketrel/agent/sip_route.h"
#include "ketrel/agent/sip_tcp_connection.h"
#include "ketrel/agent/srv_socket.h"
#include "ketrel/message/sdp_body.h"
#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_name_addr.h"
#include "ketrel/message/sip_start_line.h"
#include "ketrel/message/sip_url.h"
#include "ketrel/support/ip_util.h"
#include "ketrel/support/util.h"
#include "ketrel/support/xml_doc.h"
#include "platform/base/errors.h"

namespace {

// A server transaction that a response may answer: trying or proceeding.
bool IsAnswerable(TRANSACTION_STATE state) {
  // RespondTo asks this twice over: first on its snapshot, then through SendResponse under the
  // table's lock, because the state can change between the two.
  return state == TRANSACTION_STATE_TRYING || state == TRANSACTION_STATE_PROCEEDING;
}

// How many taken CSeq numbers a request in a dialog passes over at most.
constexpr int kMaxCSeqProbe = 64;

}  // namespace

// --- Shared steps --------------------------------------------------------------------

CSipConnection* CSipClient::NewConnection(const WCHAR* host, int port) {
  // Each transport type other than UDP gets the TCP connection class. INVALID_SOCKET marks a
  // connection that has no socket yet. Both kinds come back unconnected and owned by the caller,
  // who calls Connect before anything is sent.
  CSipTcpConnManager* manager = m_pSrvSocket->GetManager();
  if (m_pConfig->GetTransportType() != SIP_TRANSPORT_UDP) {
    return new CSipTcpConnection(manager, Text(host), port, INVALID_SOCKET);
  }
  return new CSipUdpConnection(manager, Text(host), port);
}

namespace {

// Parses the request text; null (after the builder's log line) when the parse
// fails. A request whose text does not parse is never sent, whether or not the
// builder names the failure in its own words.
std::unique_ptr<CSipMessage> ParseRequest(CSipConfig* config, const WCHAR* name,
                                          const WCHAR* parse_error_format, const CString& text) {
  auto message = std::make_unique<CSipMessage>();
  // A successful Parse is not enough. The result must also have a request line and headers, so a
  // text that parses as something other than a request is refused here.
  if (message->Parse(text) && message->requestLine != nullptr && message->headers != nullptr) {
    return message;
  }
  // With a null format the line is put together from the builder's name: "SIPUpdateCall" gives
  // "SIPUpdateCall Message Parse Error", followed by the parser's error text and the whole
  // message. Both forms take the same two strings in the same order.
  if (parse_error_format != nullptr) {
    config->Log(1, parse_error_format, message->errorText, text);
  } else {
    CString format(name);
    format += u" Message Parse Error\r\nat \"%s\"\r\n%s";
    config->Log(1, format.GetString(), message->errorText, text);
  }
  return nullptr;
}

}  // namespace

// Creates the client transaction; on failure logs by the table's code. The
// connection keeps the uses the transaction took; the caller decides what
// becomes of a connection that no transaction took.
static bool CreateClientTransaction(CSipTransactionTable& table, CSipConfig* config,
                                    const WCHAR* name, SIP_METHOD_TYPE method,
                                    const CString& call_id, int cseq, const CString& encoded,
                                    CSipMessage* message, CSipConnection* connection,
                                    const CString& host, int port) {
  bool created = false;
  int error = SIP_TRANSACTION_ERROR_NONE;
  {
    // The error code is read under the same guard as Create. Once the guard is gone, a failure on
    // another thread could replace the code and the wrong reason would be logged.
    CSipTransactionTable::Guard guard(table);
    created = table.Create(true, call_id, cseq, method, encoded, message, connection) != nullptr;
    if (!created) error = table.GetLastErrorCode();
  }
  if (created) return true;
  CString format(name);
  // The log call passes host, port and encoded text in this order, so each format
  // CreateFailureFormat can return must hold a string, an integer and a string placeholder in that
  // order.
  format += CreateFailureFormat(error);
  config->Log(1, format.GetString(), host, port, encoded);
  return false;
}

// Sends a request that belongs to no dialog over a connection made for it alone: parse, complete,
// encode, connect, then create the transaction. The order matters, as the transaction is given the
// final text and a connected connection. A result of 1 means the transaction was created, not that
// the peer has answered.
int CSipClient::SendRequestTo(const OutgoingRequest& request, const WCHAR* host, int port) {
  std::unique_ptr<CSipMessage> message =
      ParseRequest(m_pConfig, request.name, request.parseErrorFormat, request.text);
  if (message == nullptr) return 0;
  // A builder that writes the complete text itself clears this flag, as SIPUpdateCall does. For
  // the others the method is set before Finalize, which fills in what the text still lacks.
  if (request.complete) {
    CSipRequestBuilder builder(message.get());
    builder.SetMethod(request.method);
    builder.Finalize();
  }
  // Encoded only after the builder has run, so the transaction and the failure logs both get the
  // completed message and not request.text.
  const CString encoded = message->Encode();
  const CString destination(Text(host));

  // The unique_ptr owns the connection until a transaction takes it, so the early returns below
  // delete it.
  std::unique_ptr<CSipConnection> connection(NewConnection(destination, port));
  if (!connection->Connect()) {
    CString format(request.name);
    format += u" To %s:%d [Connection Failed]\r\n\r\n%s";
    m_pConfig->Log(1, format.GetString(), destination, port, encoded);
    return 0;
  }
  // Written before the transaction starts, so the caller's variable already holds the Call-ID when
  // an event for it can arrive on another thread. It keeps the value even if the creation then
  // fails and the result is 0.
  if (request.callIdOut != nullptr) *request.callIdOut = request.callId;
  if (!CreateClientTransaction(m_pCore->GetTransactionTable(), m_pConfig, request.name,
                               request.method, request.callId, request.cseq, encoded, message.get(),
                               connection.get(), destination, port)) {
    return 0;
  }
  // The transaction holds a use and has registered it with the manager, which
  // deletes it once idle.
  connection.release();
  return 1;
}

// Sends over the connection the dialog already has. The builder has read the dialog once to write
// the text; it is read again here for the peer's host and port and the Call-ID, and the result is
// 0 if the dialog has ended in between.
int CSipClient::SendRequestInDialog(const OutgoingRequest& request, const WCHAR* dialog_key) {
  DialogSnapshot dialog;
  if (!ReadDialog(dialog_key, dialog)) return 0;
  std::unique_ptr<CSipMessage> message =
      ParseRequest(m_pConfig, request.name, request.parseErrorFormat, request.text);
  if (message == nullptr) return 0;
  if (request.complete) {
    CSipRequestBuilder builder(message.get());
    builder.SetMethod(request.method);
    builder.Finalize();
  }
  const CString encoded = message->Encode();

  // A use of the dialog's connection keeps it while this thread works with it,
  // even when the dialog ends meanwhile.
  CSipConnection* connection = nullptr;
  {
    // Looking up the dialog, taking the use and removing the dialog happen under one lock. The use
    // must come before Remove, since ending the dialog may give up its own hold on the connection.
    // With endsDialog the dialog leaves the table before the request is sent, whether or not the
    // sending then succeeds.
    CSipDialogTable& dialogs = m_pCore->GetDialogTable();
    CSipDialogTable::ScopedLock hold(dialogs);
    CSipDialog* record = dialogs.Find(dialog_key);
    if (record != nullptr) connection = record->GetConnection();
    if (connection != nullptr) connection->AddUse();
    if (connection != nullptr && request.endsDialog) dialogs.Remove(dialog_key);
  }
  // No use was taken on this path, so there is nothing to release. From here on, each path must
  // reach the Release at the end.
  if (connection == nullptr) return 0;
  int result = 0;
  if (!connection->Connect()) {
    CString format(request.name);
    format += u" To %s:%d [Connection Failed]\r\n\r\n%s";
    m_pConfig->Log(1, format.GetString(), dialog.remoteHost, dialog.remotePort, encoded);
  } else {
    if (request.callIdOut != nullptr) *request.callIdOut = request.callId;
    result =
        CreateClientTransaction(m_pCore->GetTransactionTable(), m_pConfig, request.name,
                                request.method, request.callId, request.cseq, encoded,
                                message.get(), connection, dialog.remoteHost, dialog.remotePort)
            ? 1
            : 0;
  }
  // An ACK is left out because it carries the number of the INVITE it acknowledges and so uses up
  // none of its own.
  if (result == 1 && request.method != SIP_METHOD_ACK && request.callId == dialog.callId) {
    // The dialog's CSeq moves on with the request that left, so that the next
    // request (a BYE while an INFO waits for its answer) takes the next number.
    // A request only speaking in the dialog's name (its own Call-ID) leaves it.
    CString number;
    number.Format(u"%d", request.cseq);
    // The lock was given up while connecting and sending, so the dialog is named by its key again.
    // The record pointer found earlier may no longer be valid.
    CSipDialogTable& dialogs = m_pCore->GetDialogTable();
    CSipDialogTable::ScopedLock hold(dialogs);
    dialogs.RaiseLocalCSeq(dialog_key, number);
    // Only an INVITE is noted. SIPUpdateCall asks FindInviteInProgress before it starts another
    // one in the same dialog.
    if (request.method == SIP_METHOD_INVITE)
      m_pCore->NoteDialogInvite(dialog_key, true, request.cseq);
  }
  // Handed out only on success, so after a failure the caller's text is what it was before.
  if (result == 1 && request.textOut != nullptr) *request.textOut = encoded;
  // Pairs with the AddUse above, also when Connect or the creation of the transaction failed. A
  // transaction that was created holds a use of its own.
  connection->Release();
  return result;
}

// Copies the dialog under its lock so that builders can write their text without holding it. The
// values may be out of date by the time they are used, which is why SendRequestInDialog looks the
// dialog up again. On false, out is left untouched.
bool CSipClient::ReadDialog(const WCHAR* dialog_key, DialogSnapshot& out) {
  if (dialog_key == nullptr) return false;
  DialogSnapshot read;
  {
    CSipDialogTable& dialogs = m_pCore->GetDialogTable();
    CSipDialogTable::ScopedLock hold(dialogs);
    CSipDialog* dialog = dialogs.Find(dialog_key);
    if (dialog == nullptr) return false;
    read.callId = dialog->callId;
    read.localCSeq = dialog->localCSeq;
    read.remoteTarget = dialog->remoteTarget;
    read.routeSet = dialog->routeSet;
    read.localParty = dialog->localParty;
    read.remoteParty = dialog->remoteParty;
    read.localTag = dialog->localTag;
    read.remoteHost = dialog->remoteHost;
    // A dialog without a connection gets 5060, the standard SIP port, instead of its stored one.
    read.remotePort = dialog->GetConnection() != nullptr ? dialog->remotePort : 5060;
  }
  // The dialogs of one Call-ID (the forks of one INVITE) share the client
  // transactions' keys: a number a sibling's transaction still holds is
  // passed over.
  {
    // The dialog lock has been released by the end of the block above, so this function does not
    // hold both locks at once.
    CSipTransactionTable& table = m_pCore->GetTransactionTable();
    CSipTransactionTable::Guard guard(table);
    // With localCSeq 4 and a transaction still holding number 5, the first step raises localCSeq
    // to 5. If 6 is free the loop stops, and the builder's NextDialogCSeq(5) gives 6. After 64
    // taken numbers the loop ends without testing the next one. Only the copy changes; the
    // dialog's own number moves on after a request has been sent.
    for (int step = 0;
         step < kMaxCSeqProbe && table.Contains(CSipTransaction::MakeKey(
                                     true, read.callId, NextDialogCSeq(read.localCSeq)));
         ++step) {
      read.localCSeq = NextDialogCSeq(read.localCSeq);
    }
  }
  out = read;
  return true;
}

// Anything below 1 counts as no number used yet: -1 and 0 both give 1, while 7 gives 8.
// ReadDialog's probe and the builders must share this rule, or the number tested would not be the
// number sent.
int CSipClient::NextDialogCSeq(int local_cseq) { return local_cseq < 1 ? 1 : local_cseq + 1; }

// Starts the text of a request in a dialog; method, callId and cseq must be set before the call.
// The caller then appends its own headers and ends with AppendBody. The parties are written as the
// dialog holds them, with no tag added here, because a new tag would place the request outside the
// dialog.
void CSipClient::BeginDialogRequest(OutgoingRequest& request, const DialogSnapshot& dialog,
                                    const CString* from) {
  const ketrel::DialogRouting routing = ketrel::RouteInDialog(dialog.remoteTarget, dialog.routeSet);
  CString& text = request.text;
  const WCHAR* method_name = CSipMessage::GetMethodName(request.method);
  // Format replaces whatever the text held, so this call has to come before the builder appends
  // anything.
  text.Format(u"%s %s SIP/2.0\r\n", method_name, routing.requestUri.GetString());
  // One Route line for each entry, in the order RouteInDialog gives them, because proxies are
  // visited in that order.
  for (const CString& route : routing.routes)
    text.AppendFormat(u"Route: %s\r\n", route.GetString());
  // No line end is added here, so GetViaLine has to return a whole header line with its own CRLF.
  text += m_pConfig->GetViaLine();
  text.AppendFormat(u"From: %s\r\n", (from != nullptr ? *from : dialog.localParty).GetString());
  text.AppendFormat(u"To: %s\r\n", dialog.remoteParty.GetString());
  text.AppendFormat(u"Call-ID: %s\r\n", request.callId.GetString());
  text.AppendFormat(u"CSeq: %d %s\r\n", request.cseq, method_name);
}

// The counterpart of BeginDialogRequest for a request without a dialog. From gets a new tag each
// time, while To gets none, since the peer chooses its own tag when it answers. Here too method,
// callId and cseq must be set first.
void CSipClient::BeginRequest(OutgoingRequest& request, const CString& request_uri,
                              const CString& from, const CString& to) {
  CString& text = request.text;
  const WCHAR* method_name = CSipMessage::GetMethodName(request.method);
  text.Format(u"%s %s SIP/2.0\r\n", method_name, request_uri.GetString());
  text += m_pConfig->GetViaLine();
  text.AppendFormat(u"From: %s;tag=%s\r\n", from.GetString(), m_pCore->NewTag().GetString());
  text.AppendFormat(u"To: %s\r\n", to.GetString());
  text.AppendFormat(u"Call-ID: %s\r\n", request.callId.GetString());
  text.AppendFormat(u"CSeq: %d %s\r\n", request.cseq, method_name);
}

// Copies what the response builders need while the table is locked, so no transaction pointer
// leaves the guard. The state is only that of the moment of reading. On false, out is left
// untouched.
bool CSipClient::ReadTransaction(const WCHAR* transaction_key, ServerTransactionSnapshot& out) {
  if (transaction_key == nullptr) return false;
  CSipTransactionTable& table = m_pCore->GetTransactionTable();
  CSipTransactionTable::Guard guard(table);
  CSipTransaction* transaction = table.Find(transaction_key);
  if (transaction == nullptr) return false;
  out.text = transaction->GetText();
  out.requestText = transaction->GetRequestText();
  out.localTag = transaction->m_strLocalTag;
  out.remoteHost = transaction->m_strRemoteAddr;
  out.remotePort = transaction->m_nRemotePort;
  out.method = transaction->m_method;
  out.lastMethod = transaction->m_lastMethod;
  out.state = transaction->m_state;
  out.client = transaction->m_bClient;
  return true;
}

// Works in three steps: take the connection and settle the To tag under the lock, connect without
// it, then check, send and record under the lock again. Connecting can take long, and holding the
// table meanwhile would stop the other transactions.
bool CSipClient::SendResponse(const WCHAR* name, const WCHAR* transaction_key,
                              CSipResponseShaper& answer, const WCHAR* not_allowed_format) {
  if (transaction_key == nullptr) return false;
  CSipTransactionTable& table = m_pCore->GetTransactionTable();
  CSipConnection* connection = nullptr;
  CString host;
  int port = 0;
  {
    CSipTransactionTable::Guard guard(table);
    CSipTransaction* transaction = table.Find(transaction_key);
    if (transaction != nullptr) {
      connection = transaction->GetConnection();
      host = transaction->m_strRemoteAddr;
      port = transaction->m_nRemotePort;
    }
    // Taken under the guard, so the connection stays alive for the unlocked steps even if the
    // transaction ends meanwhile.
    if (connection != nullptr) connection->AddUse();
    // A tag already in the answer wins, then the transaction's own, then a new one. If a 180 went
    // out with a tag, the later 200 must carry the same one, or the caller would take the two for
    // different dialogs. A 100 stays without a tag because it sets up no dialog.
    if (answer.GetToTag().IsEmpty() && answer.GetCode() != 100) {
      answer.SetToTag(transaction != nullptr && !transaction->m_strLocalTag.IsEmpty()
                          ? transaction->m_strLocalTag
                          : m_pCore->NewTag());
    }
  }
  const CString encoded = answer.Encode();
  CString failure(name);
  // A transaction that was not found ends up here as well, since connection is then null. In that
  // case the log shows an empty host and port 0.
  if (connection == nullptr || !connection->Connect()) {
    failure += u" To %s:%d [Connection Failed]\r\n\r\n%s";
    m_pConfig->Log(1, failure.GetString(), host, port, encoded);
    if (connection != nullptr) connection->Release();
    return false;
  }
  bool sent = false;
  bool allowed = true;
  {
    CSipTransactionTable::Guard guard(table);
    // The transaction may have been answered (a CANCEL's 487, an INVITE's
    // expiry) since the builder read it: a second final answer is not sent.
    CSipTransaction* transaction = table.Find(transaction_key);
    // A null format turns this check off; the answer is then sent whatever the transaction's
    // state.
    if (not_allowed_format != nullptr &&
        (transaction == nullptr || !IsAnswerable(transaction->m_state))) {
      allowed = false;
    } else {
      // Check, send and update share one guard, so no other thread can answer the same transaction
      // between them. UpdateAnswer also records the To tag, which the next answer picks up above.
      // After a failed send the record stays as it was, and the transaction can still be answered.
      sent = connection->Send(encoded, nullptr, 0);
      if (sent) {
        table.UpdateAnswer(transaction_key, encoded, answer.GetMethod(), answer.GetCode(),
                           answer.GetToTag());
      }
    }
  }
  connection->Release();
  if (!allowed) {
    m_pConfig->Log(2, not_allowed_format, transaction_key);
  } else if (!sent) {
    failure += u" To %s:%d [Send Failed]\r\n\r\n%s";
    m_pConfig->Log(1, failure.GetString(), host, port, encoded);
  }
  return sent;
}

// --- Requests outside a dialog -------------------------------------------------------

int CSipClient::SIPSendRequest(CSipParam& param, CString* call_id) {
  // Sends one request described entirely by param, including its Request-URI and its destination,
  // which are independent of each other. The checks come first, so a refused param creates neither
  // a Call-ID nor a connection.
  if (!IsRunning()) {
    m_pConfig->Log(2, u"SIPSendRequest - ServerSocket Not Initialized");
    return 0;
  }
  // Without this check the unsigned cast below would write an Expires of -1 as 4294967295. The
  // value is ignored when hasExpires is not set.
  if (param.hasExpires && param.expires < 0) {
    m_pConfig->Log(2, u"SIPSendRequest - expires field value is less zero");
    return 0;
  }
  // ACK, BYE and CANCEL are among the refused methods: they refer to an existing dialog or
  // transaction, while the request made here has a new Call-ID and starts at CSeq 1.
  switch (param.method) {
    case SIP_METHOD_INVITE:
    case SIP_METHOD_OPTIONS:
    case SIP_METHOD_REGISTER:
    case SIP_METHOD_INFO:
    case SIP_METHOD_MESSAGE:
      break;
    default:
      m_pConfig->Log(2, u"SIPSendRequest() Not Accepted SIP Method(%d)",
                     static_cast<int>(param.method));
      return 0;
  }
  // The body's text and Content-Type by kind.
  CString body;
  CString content_type;
  bool has_body = false;
  // param.body carries no type of its own, so bodyKind must name the real type of the object. The
  // casts below are unchecked, and a wrong kind would read the object as something it is not.
  switch (param.bodyKind) {
    case SIP_PARAM_BODY_SDP:
      if (!param.contentType.IsEmpty()) content_type = param.contentType;
      if (param.body != nullptr) {
        body = static_cast<const CSdpBody*>(param.body)->getSdpBodyRawMessage();
        has_body = true;
      }
      break;
    case SIP_PARAM_BODY_XML:
      if (param.body != nullptr) {
        body = static_cast<CXmlDoc*>(param.body)->getXML();
        const int length = CUtil::StrLenB(body);
        if (length > kMaxTextBody) {
          m_pConfig->Log(3, u"SIPSendRequest(..) Too Large Text Body (%d)", length);
          return 0;
        }
        content_type = param.contentType.IsEmpty() ? CString(u"text/xml") : param.contentType;
        has_body = true;
      }
      break;
    case SIP_PARAM_BODY_TEXT:
      if (param.body != nullptr) {
        body = *static_cast<const CString*>(param.body);
        if (body.GetLength() > kMaxTextBody) {
          m_pConfig->Log(3, u"SIPSendRequest(..) Too Large Text Body (%d)", body.GetLength());
          return 0;
        }
        content_type = param.contentType.IsEmpty() ? CString(u"text/plain") : param.contentType;
        has_body = true;
      }
      break;
    default:
      break;
  }

  OutgoingRequest request;
  request.name = u"SIPSendRequest()";
  request.parseErrorFormat = u"SIPSendRequest() Message Parse Error\r\nat \"%s\"\r\n%s";
  request.method = param.method;
  request.callId = m_pConfig->NewCallId();
  // The Call-ID is new, so 1 cannot meet a number already in use.
  request.cseq = 1;
  // SendRequestTo fills this in only once the connection stands, so the caller's string stays
  // unchanged after a refusal above or a failed connection.
  request.callIdOut = call_id;
  BeginRequest(request, param.requestUri,
               m_pConfig->MakeNameAddr(param.fromAddress, param.fromDisplayName),
               m_pConfig->MakeNameAddr(param.toAddress, param.toDisplayName));
  CString& text = request.text;
  if (param.hasExpires) text.AppendFormat(u"Expires: %u\r\n", static_cast<unsigned>(param.expires));
  m_pConfig->AppendExtraHeaders(text, param.method);
  // Three cases: no flag gives no Contact header, the flag with an empty text gives this client's
  // own URI, and the flag with a text gives that text unchanged.
  if (param.hasContact) {
    const CString contact = param.contact.IsEmpty() ? m_pConfig->GetContactUri() : param.contact;
    text.AppendFormat(u"Contact: %s\r\n", contact.GetString());
  }
  if (!content_type.IsEmpty() && has_body) {
    text.AppendFormat(u"Content-Type: %s\r\n", content_type.GetString());
  }
  // AppendBody comes last in each builder, with an empty text when there is no body. A header
  // appended after it would land behind the end of the headers.
  CSipMessage::AppendBody(text, has_body ? body : CString());
  return SendRequestTo(request, param.destHost, param.destPort);
}

int CSipClient::SIPRegister(const WCHAR* from_address, const WCHAR* to_address,
                            const WCHAR* dest_host, int expires, const WCHAR* contact,
                            CString* call_id) {
  if (!IsRunning()) return 0;
  // Registrations share one Call-ID, so only one may be under way at a time; a second call is
  // refused, not queued.
  if (m_pConfig->IsRegisterPending(&m_pCore->GetTransactionTable())) return 0;
  // A reference into the settings, so the assignment below stores the new Call-ID there. Later
  // registrations and refreshes reuse it, which lets the registrar see them as one series ordered
  // by CSeq.
  CString& register_call_id = m_pConfig->RegisterCallId();
  if (register_call_id.IsEmpty()) register_call_id = m_pConfig->NewCallId();
  if (call_id != nullptr) *call_id = register_call_id;
  // Raised before the request is sent and not taken back on failure. If number 4 could not be
  // sent, the next attempt uses 5, which is valid because the numbers only have to rise.
  const int cseq = ++m_pConfig->RegisterCSeq();

  OutgoingRequest request;
  request.name = u"SIPRegister()";
  request.parseErrorFormat = u"SIPRegister() Message Parse Error\r\nat \"%s\"\r\n%s";
  request.method = SIP_METHOD_REGISTER;
  request.callId = register_call_id;
  request.cseq = cseq;
  BeginRequest(request, m_pConfig->MakeRequestUri(dest_host),
               m_pConfig->MakeNameAddr(from_address, nullptr),
               m_pConfig->MakeNameAddr(to_address, nullptr));
  CString& text = request.text;
  // Zero is written out, because in a REGISTER it asks for the binding to be removed. Only a
  // negative value leaves the header out, and the registrar then chooses the lifetime.
  if (expires >= 0) text.AppendFormat(u"Expires: %d\r\n", expires);
  m_pConfig->AppendExtraHeaders(text, SIP_METHOD_REGISTER);
  // Null means this client's own address, an empty string means no Contact header at all, and any
  // other text is used as given. A REGISTER without Contact changes no binding and only asks for
  // the current ones.
  if (contact == nullptr) {
    // The transport parameter tells the registrar how to reach this side
    // (a binding without it is reached over UDP).
    text.AppendFormat(u"Contact: <sip:%s:%d%s>\r\n",
                      CIPv6Util::toSipUriAddr(m_pConfig->GetLocalAddr()).GetString(),
                      m_pConfig->GetRecvPort(), m_pConfig->GetContactSuffix());
  } else if (contact[0] != 0) {
    text.AppendFormat(u"Contact: %s\r\n", contact);
  }
  CSipMessage::AppendBody(text, CString());
  // On failure the stored key and the parameters kept for refreshing still describe the previous
  // registration.
  if (SendRequestTo(request, dest_host, m_pConfig->GetPeerRecvPort()) == 0) return 0;

  // The key is made from the same Call-ID and number the request carried, so it names the
  // transaction just created.
  m_pConfig->RegisterKey() = CSipTransaction::MakeKey(true, register_call_id, cseq);
  // During a refresh the parameters come from the kept record itself, so it must not be rewritten
  // from them.
  if (m_pConfig->IsAutoRefresh() && !m_pConfig->IsRefreshing()) {
    CSipParam* kept = m_pConfig->PrepareAutoRefresh();
    if (expires < 0) {
      kept->hasExpires = false;
      kept->expires = 0;
    } else {
      kept->expires = expires;
      kept->toAddress = Text(to_address);
      kept->fromAddress = Text(from_address);
      kept->destHost = Text(dest_host);
      if (contact == nullptr) {
        kept->hasContact = false;
      } else {
        kept->contact = contact;
      }
    }
  }
  return 1;
}

int CSipClient::SIPInviteCall(const WCHAR* target, const WCHAR* display_name,
                              const WCHAR* dest_host, CSdpBody* sdp, unsigned long expires,
                              CString* call_id) {
  if (!IsRunning()) return 0;
  OutgoingRequest request;
  request.name = u"SIPInviteCall()";
  request.parseErrorFormat = u"SIPInviteCall() Message Parse Error\r\nat \"%s\"\r\n%s";
  request.method = SIP_METHOD_INVITE;
  request.callId = m_pConfig->NewCallId();
  // Set before the text is built, unlike in SIPSendRequest, so the caller has the Call-ID even
  // when the connection fails and the result is 0.
  if (call_id != nullptr) *call_id = request.callId;
  BeginRequest(request, m_pConfig->MakeRequestUri(target), m_pConfig->GetOwnNameAddr(),
               m_pConfig->MakeNameAddr(target, display_name));
  CString& text = request.text;
  // Here 0 means no Expires header, whereas SIPRegister sends a zero.
  if (expires != 0) text.AppendFormat(u"Expires: %u\r\n", static_cast<unsigned>(expires));
  if (!m_pConfig->IsAllowEmpty()) {
    text.AppendFormat(u"Allow: %s\r\n", m_pConfig->GetAllow().GetString());
  }
  m_pConfig->AppendExtraHeaders(text, SIP_METHOD_INVITE);
  text.AppendFormat(u"Contact: %s\r\n", m_pConfig->GetContactUri().GetString());
  CString body;
  // Without SDP the INVITE carries no offer, and by the SIP rules the peer then makes the offer in
  // its answer.
  if (sdp != nullptr) {
    text += u"Content-Type: application/sdp\r\n";
    body = sdp->getSdpBodyRawMessage();
  }
  CSipMessage::AppendBody(text, body);
  return SendRequestTo(request, dest_host, m_pConfig->GetPeerRecvPort());
}

// Like SIPInviteCall it makes a new Call-ID and uses the configured peer port, but it adds neither
// Contact nor body.
int CSipClient::SIPRequestOPTIONS(const WCHAR* target, const WCHAR* display_name,
                                  const WCHAR* dest_host, CString* call_id) {
  if (!IsRunning()) {
    m_pConfig->Log(2, u"SIPRequestOPTIONS() - ServerSocket Not Initialized");
    return 0;
  }
  OutgoingRequest request;
  request.name = u"SIPRequestOPTIONS";
  request.parseErrorFormat = u"SIPRequestOPTIONS() Message Parse Error\r\nat \"%s\"\r\n%s";
  request.method = SIP_METHOD_OPTIONS;
  request.callId = m_pConfig->NewCallId();
  if (call_id != nullptr) *call_id = request.callId;
  BeginRequest(request, m_pConfig->MakeRequestUri(target), m_pConfig->GetOwnNameAddr(),
               m_pConfig->MakeNameAddr(target, display_name));
  CString& text = request.text;
  m_pConfig->AppendExtraHeaders(text, SIP_METHOD_OPTIONS);
  CSipMessage::AppendBody(text, CString());
  return SendRequestTo(request, dest_host, m_pConfig->GetPeerRecvPort());
}

int CSipClient::SIPSendMessage(const WCHAR* target, const WCHAR* display_name,
                               const WCHAR* dest_host, const WCHAR* content_type, const WCHAR* body,
                               CString* call_id) {
  if (!IsRunning()) return 0;
  // A null body counts as length 0 and passes the check; the MESSAGE is then sent with an empty
  // body and still names a Content-Type.
  const int length = body != nullptr ? CUtil::StrLenB(body) : 0;
  if (length > kMaxTextBody) {
    m_pConfig->Log(3, u"SIPSendMessage(..) Too Large Text Body (%d)", length);
    return 0;
  }
  OutgoingRequest request;
  request.name = u"SIPSendMessage";
  request.parseErrorFormat = u"SIPSendMessage Message Parse Error\r\nat \"%s\"\r\n%s";
  request.method = SIP_METHOD_MESSAGE;
  request.callId = m_pConfig->NewCallId();
  if (call_id != nullptr) *call_id = request.callId;
  BeginRequest(request, m_pConfig->MakeRequestUri(target), m_pConfig->GetOwnNameAddr(),
               m_pConfig->MakeNameAddr(target, display_name));
  CString& text = request.text;
  text.AppendFormat(u"Contact: %s\r\n", m_pConfig->GetContactUri().GetString());
  text.AppendFormat(u"Content-Type: %s\r\n", HasText(content_type) ? content_type : u"text/plain");
  m_pConfig->AppendExtraHeaders(text, SIP_METHOD_MESSAGE);
  CSipMessage::AppendBody(text, CString(Text(body)));
  return SendRequestTo(request, dest_host, m_pConfig->GetPeerRecvPort());
}

// --- Requests in a dialog ------------------------------------------------------------

int CSipClient::SIPTerminateCall(const WCHAR* dialog_key) {
  DialogSnapshot dialog;
  // IsRunning is tested first, so ReadDialog does not look into the core's tables when no session
  // is running.
  if (!IsRunning() || !ReadDialog(dialog_key, dialog)) return 0;
  OutgoingRequest request;
  request.name = u"SIPTerminateCall()";
  request.method = SIP_METHOD_BYE;
  request.callId = dialog.callId;
  // If the last request in the dialog had number 2, the BYE takes 3. ReadDialog has already passed
  // over numbers that are still held by other transactions.
  request.cseq = NextDialogCSeq(dialog.localCSeq);
  BeginDialogRequest(request, dialog);
  CString& text = request.text;
  m_pConfig->AppendExtraHeaders(text, SIP_METHOD_BYE);
  CSipMessage::AppendBody(text, CString());
  // A result of 1 says that the BYE's transaction was created; the peer's answer comes later as an
  // event.
  return SendRequestInDialog(request, dialog_key);
}

int CSipClient::SIPUpdateCall(const WCHAR* dialog_key, const CSdpBody* sdp, int expires) {
  DialogSnapshot dialog;
  if (!IsRunning() || !ReadDialog(dialog_key, dialog)) return 0;
  // No INVITE starts while another of the dialog, either side's, is in
  // progress (RFC 3261 14.1).
  if (m_pCore->FindInviteInProgress(dialog_key) != BasicOperator::InviteInProgress::kNone) {
    m_pConfig->Log(2, u"SIPUpdateCall - an INVITE of the dialog is in progress [%s]", dialog_key);
    // A refusal and a failed send both return 0, so the error code is what tells the caller to try
    // again later. It is set after the log call, which might change the thread's last error.
    SetLastError(ERROR_BUSY);
    return 0;
  }
  OutgoingRequest request;
  request.name = u"SIPUpdateCall";
  request.method = SIP_METHOD_INVITE;
  request.callId = dialog.callId;
  request.cseq = NextDialogCSeq(dialog.localCSeq);
  // The text carries Max-Forwards itself; no request builder completes it.
  request.complete = false;
  BeginDialogRequest(request, dialog);
  CString& text = request.text;
  text += u"Max-Forwards: 70\r\n";
  // Zero and negative values both leave the header out, so the unsigned cast only sees positive
  // numbers.
  if (expires > 0) text.AppendFormat(u"Expires: %u\r\n", static_cast<unsigned>(expires));
  if (!m_pConfig->IsAllowEmpty()) {
    text.AppendFormat(u"Allow: %s\r\n", m_pConfig->GetAllow().GetString());
  }
  m_pConfig->AppendExtraHeaders(text, SIP_METHOD_INVITE);
  text.AppendFormat(u"Contact: %s\r\n", m_pConfig->GetContactUri().GetString());
  text += u"Content-Type: application/sdp\r\n";
  CSipMessage::AppendBody(text, sdp != nullptr ? sdp->getSdpBodyRawMessage() : CString());
  return SendRequestInDialog(request, dialog_key);
}

int CSipClient::SIPSendInfo(const WCHAR* dialog_key, const WCHAR* content_type, const WCHAR* body) {
  DialogSnapshot dialog;
  if (!IsRunning() || !ReadDialog(dialog_key, dialog)) return 0;
  OutgoingRequest request;
  request.name = u"SIPSendInfo";
  request.parseErrorFormat = u"SIPSendInfo Message Parse Error\r\nat \"%s\"\r\n%s";
  request.method = SIP_METHOD_INFO;
  request.callId = dialog.callId;
  request.cseq = NextDialogCSeq(dialog.localCSeq);
  BeginDialogRequest(request, dialog);
  CString& text = request.text;
  m_pConfig->AppendExtraHeaders(text, SIP_METHOD_INFO);
  // Type and body go together: if either is missing or empty, neither is sent and the INFO goes
  // out without a body.
  const bool with_body = HasText(content_type) && HasText(body);
  if (with_body) text.AppendFormat(u"Content-Type: %s\r\n", content_type);
  CSipMessage::AppendBody(text, with_body ? CString(body) : CString());
  return SendRequestInDialog(request, dialog_key);
}

int CSipClient::SIPSendInfo(const WCHAR* dialog_key, const CSdpBody& sdp) {
  // The named variable keeps the text alive while the other overload works with a plain pointer
  // into it.
  const CString body = sdp.getSdpBodyRawMessage();
  return SIPSendInfo(dialog_key, u"application/sdp", body);
}

// --- CANCEL --------------------------------------------------------------------------

int CSipClient::SIPCancelCall(const WCHAR* transaction_key) {
  if (!IsRunning() || transaction_key == nullptr) return 0;
  CSipTransactionTable& table = m_pCore->GetTransactionTable();
  CString request_uri;
  CString current;
  CString host;
  int port = 0;
  int cseq = 0;
  CSipConnection* connection = nullptr;
  {
    CSipTransactionTable::Guard guard(table);
    CSipTransaction* transaction = table.Find(transaction_key);
    if (transaction == nullptr) {
      m_pConfig->Log(4, u"SIPCancelCall() not found transaction [%s]", transaction_key);
      return 0;
    }
    // SIP allows a CANCEL only after a provisional answer and before the final one, which is the
    // PROCEEDING state. An INVITE still in TRYING is therefore refused as well, and the caller has
    // to try again once an answer such as 180 has come.
    if (!transaction->m_bClient || transaction->m_state != TRANSACTION_STATE_PROCEEDING ||
        transaction->m_method != SIP_METHOD_INVITE) {
      m_pConfig->Log(2, u"SIPCancelCall() not allowed in TID [%s]", transaction_key);
      return 0;
    }
    // The CANCEL must repeat the INVITE's Request-URI exactly, so it is taken from the transaction
    // and not built anew.
    request_uri = transaction->m_strRequestUri;
    // Built from the INVITE itself: its Via with its branch, its To without the
    // tag a provisional answer added.
    current = transaction->m_strFirstText;
    host = transaction->m_strRemoteAddr;
    port = transaction->m_nRemotePort;
    cseq = transaction->m_nCSeq;
    connection = transaction->GetConnection();
    // The transaction can end once the guard is released; this use keeps its connection for the
    // steps below.
    if (connection != nullptr) connection->AddUse();
  }

  CSipMessage message;
  bool made = message.Parse(current) && message.headers != nullptr;
  if (made) {
    CString line;
    line.Format(u"CANCEL %s SIP/2.0", request_uri.GetString());
    made = message.SetRequestLine(line);
  }
  CString encoded;
  if (made) {
    CString value;
    // Only the method changes: "5 INVITE" becomes "5 CANCEL". The same number together with the
    // INVITE's branch is how the server finds the request to be cancelled.
    value.Format(u"%d CANCEL", cseq);
    message.headers->SetCSeq(value);
    message.headers->SetHeaderValue(u"cseq", value);
    // The message was parsed from the INVITE and may still hold its SDP, which a CANCEL does not
    // carry.
    message.ClearBody();
    CSipRequestBuilder builder(&message);
    builder.SetMethod(SIP_METHOD_CANCEL);
    builder.Finalize();
    encoded = message.Encode();
  } else {
    m_pConfig->Log(2, u"SIPCancelCall() not allowed in TID [%s]", transaction_key);
  }

  bool sent = false;
  if (made) {
    if (connection == nullptr || !connection->Connect()) {
      m_pConfig->Log(1, u"SIPCancelCall To %s:%d [Connection Failed]\r\n\r\n%s", host, port,
                     encoded);
    } else {
      {
        // Sending and recording share one guard, so a thread handling the answer cannot see the
        // transaction before the CANCEL is noted in it. No new transaction is created; the
        // INVITE's own is updated.
        CSipTransactionTable::Guard guard(table);
        sent = connection->Send(encoded, nullptr, 0);
        if (sent) table.Update(transaction_key, true, encoded, &message);
      }
      if (!sent) {
        m_pConfig->Log(1, u"SIPCancelCall To %s:%d [Send Failed]\r\n\r\n%s", host, port, encoded);
      }
    }
  }
  // Reached whether or not the CANCEL could be made or sent, so the use taken above is given back
  // in each case.
  if (connection != nullptr) connection->Release();
  return sent ? 1 : 0;
}

// --- Responses -----------------------------------------------------------------------

namespace {

// What differs between the answers to a received INVITE and INFO.
struct ResponseKind {
  const WCHAR* name;
  const WCHAR* notFound;
  // Also passed on to SendResponse, where a format that is not null turns on the second state
  // check.
  const WCHAR* notAllowed;
  SIP_METHOD_TYPE requiredMethod;  // SIP_METHOD_UNKNOWN: any
  // The method passed to GetAuthChallenge when the answer is a 401.
  SIP_METHOD_TYPE challengeMethod;
  // When false, Allow, Min-SE and Session-Expires stay as the shaper made them.
  bool setsAllowAndSessionTimer;
  bool setsContact;
};

// Requires no particular method, so the answer is not tied to transactions that began with an
// INVITE; the challenge is still made for INVITE.
constexpr ResponseKind kCallResponse = {u"SIPResponseCall",
                                        u"SIPResponseCall() not found transaction [%s]",
                                        u"SIPResponseCall() not allowed in TID [%s]",
                                        SIP_METHOD_UNKNOWN,
                                        SIP_METHOD_INVITE,
                                        true,
                                        true};

// Accepts only a transaction of a received INFO, and its answer carries no Contact.
constexpr ResponseKind kInfoResponse = {u"SIPResponseInfo",
                                        u"SIPResponseInfo() not found pre recv_msg in TID [%s]",
                                        u"SIPResponseInfo() not allowed in TID [%s]",
                                        SIP_METHOD_INFO,
                                        SIP_METHOD_INFO,
                                        false,
                                        false};

}  // namespace

int CSipClient::SIPResponseCall(const WCHAR* transaction_key, int status, const WCHAR* content_type,
                                const WCHAR* body, const WCHAR* session_expires) {
  if (!IsRunning()) return 0;
  return RespondTo(transaction_key, status, content_type, body, session_expires,
                   /*info=*/false);
}

int CSipClient::SIPResponseCall(const WCHAR* transaction_key, int status, const CSdpBody* sdp) {
  if (!IsRunning()) return 0;
  // A null SDP must become a null body, not an empty one, because RespondTo replaces the body
  // whenever the pointer is set.
  if (sdp == nullptr) return SIPResponseCall(transaction_key, status, nullptr, nullptr, nullptr);
  const CString text = sdp->getSdpBodyRawMessage();
  return SIPResponseCall(transaction_key, status, u"application/sdp", text, nullptr);
}

int CSipClient::SIPResponseInfo(const WCHAR* transaction_key, int status, const WCHAR* content_type,
                                const WCHAR* body) {
  if (!IsRunning()) {
    m_pConfig->Log(2, u"SIPResponseInfo() - ServerSocket Not Initialized");
    return 0;
  }
  return RespondTo(transaction_key, status, content_type, body, nullptr, /*info=*/true);
}

// The common path of the INVITE and INFO answers: read the transaction, check it, shape the answer
// from the received request, then let SendResponse send it. The info flag only selects the table
// entry that holds the differences.
int CSipClient::RespondTo(const WCHAR* transaction_key, int status, const WCHAR* content_type,
                          const WCHAR* body, const WCHAR* session_expires, bool info) {
  const ResponseKind& kind = info ? kInfoResponse : kCallResponse;
  ServerTransactionSnapshot transaction;
  if (!ReadTransaction(transaction_key, transaction)) {
    m_pConfig->Log(4, kind.notFound, Text(transaction_key));
    return 0;
  }
  // Only a transaction the peer started can be answered, so client ones are refused. This early
  // check saves building a useless answer; the one that counts is repeated in SendResponse just
  // before sending.
  if (transaction.client || !IsAnswerable(transaction.state) ||
      (kind.requiredMethod != SIP_METHOD_UNKNOWN && transaction.method != kind.requiredMethod)) {
    m_pConfig->Log(2, kind.notAllowed, transaction_key);
    return 0;
  }
  // Made from the received request; a final answer keeps the To tag of an
  // earlier provisional one (SendResponse).
  CSipMessage request;
  // The To header is required because the Contact below takes its user part from it.
  if (!request.Parse(transaction.requestText) || request.headers == nullptr ||
      request.headers->to == nullptr) {
    m_pConfig->Log(2, kind.notAllowed, transaction_key);
    return 0;
  }
  CSipResponseShaper answer(request, status);
  // The answer starts from the peer's request, so an Allow still in it would announce the peer's
  // methods as this side's. It is replaced by the configured list, or removed when there is none.
  // A null session_expires leaves that header as the shaper made it.
  if (kind.setsAllowAndSessionTimer) {
    if (m_pConfig->IsAllowEmpty()) {
      answer.Remove(u"allow");
    } else {
      answer.Set(u"allow", m_pConfig->GetAllow());
    }
    answer.Remove(u"min-se");
    if (session_expires != nullptr) answer.Set(u"session-expires", session_expires);
  }
  CString challenge;
  // The status is tested first, so a challenge is requested only for a 401.
  if (status == 401 && m_pConfig->GetAuthChallenge(challenge, kind.challengeMethod)) {
    answer.Set(u"www-authenticate", challenge);
  }
  if (kind.setsContact) {
    // The user part is the one the peer called. User 100 and port 5060 give "<sip:100@host:5060>",
    // with the transport suffix before the bracket if there is one; without a user the result is
    // "<sip:host:5060>".
    CString user;
    if (request.headers->to->url != nullptr) user = request.headers->to->url->GetUser();
    // Without a user part the Contact names the host alone: "sip:@host" is no URI.
    CString contact(u"<sip:");
    if (!user.IsEmpty()) contact += user + u"@";
    contact.AppendFormat(u"%s:%d%s>",
                         CIPv6Util::toSipUriAddr(m_pConfig->GetLocalAddr()).GetString(),
                         m_pConfig->GetRecvPort(), m_pConfig->GetContactSuffix());
    answer.Set(u"contact", contact);
  } else {
    answer.Remove(u"contact");
  }
  // A null body leaves the answer as the shaper made it, while an empty string still counts as a
  // body to be set.
  if (body != nullptr) answer.SetBody(content_type, body);
  return SendResponse(kind.name, transaction_key, answer, kind.notAllowed) ? 1 : 0;
}

int CSipClient::SIPResponseOPTIONS(const WCHAR* transaction_key, const CSdpBody* sdp) {
  if (!IsRunning()) {
    m_pConfig->Log(2, u"SIPResponseOPTIONS - ServerSocket Not Initialized");
    return 0;
  }
  ServerTransactionSnapshot transaction;
  if (!ReadTransaction(transaction_key, transaction)) {
    m_pConfig->Log(4, u"SIPResponseOPTIONS() not found transaction [%s]", Text(transaction_key));
    return 0;
  }
  // Tests lastMethod, whereas RespondTo compares the method field.
  if (transaction.lastMethod != SIP_METHOD_OPTIONS) {
    m_pConfig->Log(2, u"SIPResponseOPTIONS() not allowed in TID [%s]", transaction_key);
    return 0;
  }
  const CString sdp_text = sdp != nullptr ? sdp->getSdpBodyRawMessage() : CString();
  int status = 0;
  // The core builds and sends this answer itself from the request text, so neither
  // CSipResponseShaper nor SendResponse is used here. A null SDP arrives there as an empty text.
  return m_pCore->responseOptions(transaction.requestText, transaction_key, status,
                                  u"application/sdp", sdp_text)
             ? 1
             : 0;
}
