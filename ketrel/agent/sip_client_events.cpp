// CSipClient's requests for event notification and transfer: SUBSCRIBE outside
// and inside a dialog, NOTIFY with its subscription bookkeeping, REFER outside
// and inside a dialog, and PUBLISH.
#include <memory>

#include "ketrel/agent/basic_operator.h"
#include "ketrel/agent/sip_client.h"
#include "ketrel/agent/sip_client_text.h"
#include "ketrel/agent/sip_config.h"
#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/sip_dialog.h"
#include "ketrel/agent/sip_event_types.h"
#include "ketrel/agent/sip_response_shaper.h"
#include "ketrel/agent/sip_subscription_table.h"
#include "ketrel/agent/sip_transaction_table.h"
#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_name_addr.h"
#include "ketrel/message/sip_parameter.h"
#include "ketrel/message/sip_single_headers.h"
#include "ketrel/message/sip_start_line.h"
#include "ketrel/message/sip_url.h"
#include "ketrel/message/sip_via.h"
#include "ketrel/support/ip_util.h"

namespace {

// Builds SUBSCRIBE, NOTIFY, REFER and PUBLISH requests as text, answers the received SUBSCRIBE,
// REFER and PUBLISH, and sends earlier client requests again as new transactions. Requests outside
// a dialog get a new Call-ID and leave through SendRequestTo; those inside one copy the dialog
// with ReadDialog, take their number from its local CSeq and leave through SendRequestInDialog.
// The answers share one routine, steered by a constant record for each method, which touches the
// dialog table only after the response has gone. NOTIFY also keeps the settings' subscription
// table in step with what it sends. Re-sends copy the old transaction under the table guard and
// connect after releasing it.
constexpr int kEventStateCount = 4;
// SendNotify checks state and reason against these two counts before it indexes the name tables,
// so neither count may exceed the length of its table. With 7, reasons 0 to 6 pass and 7 is
// refused.
constexpr int kEventReasonCount = 7;

// The table row of a package; a value outside the table reads as row 0.
const SIP_EVENT_TYPE_ROW& EventRow(SIP_EVENT_TYPE event) {
  int index = static_cast<int>(event);
  // The index is checked at both ends because the enum value comes straight from callers: -1 and
  // SIP_EVENT_TYPE_COUNT both select row 0, so the returned reference stays inside the table.
  if (index < 0 || index >= SIP_EVENT_TYPE_COUNT) index = 0;
  return SIP_EVENT_TYPE_TABLE[index];
}

// A negative duration asks for the package's maximum: with maxExpires 3600, -1 gives 3600. Values
// from 0 up pass unchanged, so 0 can still be sent, which in a SUBSCRIBE ends the subscription.
int ExpiresOrMaximum(SIP_EVENT_TYPE event, int expires) {
  return expires < 0 ? EventRow(event).maxExpires : expires;
}

// "Event: <package>[;id=<id>]" without its line end.
void AppendEventLine(CString& text, SIP_EVENT_TYPE event, const WCHAR* event_id) {
  // The caller's next append has to open with \r\n, as the Expires and Subscription-State lines
  // do, or that header would run into the Event value. A row named "presence" with id "7" gives
  // "Event: presence;id=7".
  text.AppendFormat(u"Event: %s", EventRow(event).name);
  if (HasText(event_id)) text.AppendFormat(u";id=%s", event_id);
}

// "Content-Type" and the body when both are given; the Content-Length line in
// any case.
void AppendOptionalBody(CString& text, const WCHAR* content_type, const WCHAR* body) {
  // Type and body count only as a pair; one without the other is dropped. Builders call this last,
  // because header lines appended after the body would become part of it.
  const bool with_body = HasText(content_type) && HasText(body);
  if (with_body) text.AppendFormat(u"Content-Type: %s\r\n", content_type);
  const CString content(with_body ? body : u"");
  CSipMessage::AppendBody(text, content);
}

}  // namespace

// What differs between the answers to SUBSCRIBE, REFER and PUBLISH.
struct CSipClient::EventResponseKind {
  const WCHAR* name;
  const WCHAR* notRunning;
  // Takes one %s, the transaction key, as notAllowed does.
  const WCHAR* notFound;
  int notFoundLevel;
  // Used twice: when the first check refuses the transaction, and through SendResponse when the
  // transaction was answered or vanished in the meantime.
  const WCHAR* notAllowed;
  // The method the received request must have. It also selects the challenge record for a 401 and
  // decides which headers the answer carries.
  SIP_METHOD_TYPE method;
};

namespace {

using EventResponseKind = CSipClient::EventResponseKind;

// The initializers of the three records are positional, so a field added to or moved in
// EventResponseKind has to be changed in each of them.
const EventResponseKind kSubscribeKind = {u"SIPResponseSUBSCRIBE",
                                          u"SIPResponseSUBSCRIBE - ServerSocket Not Initialized",
                                          u"SIPResponseSUBSCRIBE not found transaction [%s]",
                                          2,
                                          u"SIPResponseSUBSCRIBE not allowed in TID [%s]",
                                          SIP_METHOD_SUBSCRIBE};
const EventResponseKind kReferKind = {u"SIPResponseREFER",
                                      u"SIPResponseREFER - ServerSocket Not Initialized",
                                      u"SIPResponseREFER not found pre recv_msg in TID [%s]",
                                      4,
                                      u"SIPResponseREFER not allowed in TID [%s]",
                                      SIP_METHOD_REFER};
const EventResponseKind kPublishKind = {u"SIPResponsePUBLISH",
                                        u"SIPResponsePUBLISH - ServerSocket Not Initialized",
                                        u"SIPResponsePUBLISH not found transaction [%s]",
                                        2,
                                        u"SIPResponsePUBLISH not allowed in TID [%s]",
                                        SIP_METHOD_PUBLISH};

// The connection of a transaction with one use taken, or null.
void TransactionConnection(CSipClient* client, const WCHAR* key, CSipConnection*& out) {
  CSipTransactionTable& table = client->GetCore()->GetTransactionTable();
  CSipTransactionTable::Guard guard(table);
  CSipTransaction* transaction = table.Find(key);
  out = transaction != nullptr ? transaction->GetConnection() : nullptr;
  // The use is taken while the guard is still held, so the connection cannot go away between
  // lookup and AddUse. The caller owes one Release for a non-null result.
  if (out != nullptr) out->AddUse();
}

}  // namespace

// Checks that the client runs, that the transaction exists and that it can be answered, then
// shapes the answer from the stored request. The response leaves before any dialog is made, so a
// failed send leaves the dialog table and dialog_key as they were. The result is 1 once the
// response was sent, even when creating the dialog fails afterwards; dialog_key is then not
// written.
int CSipClient::RespondToEventRequest(const EventResponseKind& kind, const WCHAR* transaction_key,
                                      int status, int expires, CString* dialog_key,
                                      const WCHAR* contact, const WCHAR* etag,
                                      const WCHAR* content_type, const WCHAR* body) {
  CSipClient* client = this;
  ServerTransactionSnapshot transaction;
  CSipConfig* config = client->GetSipConfig();
  BasicOperator* core = client->GetCore();
  if (!client->IsRunning()) {
    config->Log(2, kind.notRunning);
    return 0;
  }
  if (!ReadTransaction(transaction_key, transaction)) {
    config->Log(kind.notFoundLevel, kind.notFound, Text(transaction_key));
    return 0;
  }
  // Only a transaction without a final answer may be answered. The state comes from a copy that
  // can be out of date, which is why SendResponse gets kind.notAllowed and checks again just
  // before sending.
  const bool answerable = transaction.state == TRANSACTION_STATE_TRYING ||
                          transaction.state == TRANSACTION_STATE_PROCEEDING;
  CSipMessage request;
  // A client transaction is a request of this side and cannot be answered here. The parse uses
  // requestText because text may already hold a provisional answer. The null checks protect the
  // later uses of the To and From headers.
  if (transaction.client || !answerable || transaction.method != kind.method ||
      !request.Parse(transaction.requestText) || request.headers == nullptr ||
      request.headers->to == nullptr || request.headers->from == nullptr) {
    config->Log(2, kind.notAllowed, transaction_key);
    return 0;
  }
  CSipHeaderSet* headers = request.headers;
  CSipResponseShaper answer(request, status);
  // A To value that has its tag keeps it: a second tag would make the answer
  // match no request.
  const bool had_to_tag = !answer.GetToTag().IsEmpty() || !transaction.localTag.IsEmpty();
  // Answers to one request must agree on the To tag, so the tag of an earlier answer is used again
  // and a new one is made only when there is none. had_to_tag has to be read before this call,
  // since the answer carries a tag afterwards.
  answer.SetToTag(!transaction.localTag.IsEmpty() ? transaction.localTag : core->NewTag());
  const CString from_tag = headers->from->tag;
  const CString call_id = headers->callId;
  const int request_cseq = headers->cseq != nullptr ? headers->cseq->GetNumber() : 0;
  // Read back from the answer rather than taken from the value passed to SetToTag, because a
  // request inside a dialog keeps its own tag. The dialog key has to be built from the tag that
  // really goes out.
  const CString to_tag = answer.GetToTag();
  const bool success = status >= 200 && status < 300;

  // A SUBSCRIBE answer states the allowed methods at any status; a PUBLISH answer does so only for
  // 405, where SIP requires the Allow header.
  if (kind.method == SIP_METHOD_SUBSCRIBE || (kind.method == SIP_METHOD_PUBLISH && status == 405)) {
    if (config->IsAllowEmpty()) {
      answer.Remove(u"allow");
    } else {
      answer.Set(u"allow", config->GetAllow());
    }
  }
  // The entity tag names the published state; the publisher returns it as SIP-If-Match when it
  // refreshes, changes or removes that state.
  if (kind.method == SIP_METHOD_PUBLISH && HasText(etag)) answer.Set(u"sip-etag", etag);
  // REFER takes this branch at every status, so the expires value of 0 passed by SIPResponseREFER
  // is never written.
  if (kind.method == SIP_METHOD_REFER) {
    answer.Remove(u"contact");
  } else if (success) {
    if (kind.method == SIP_METHOD_SUBSCRIBE) {
      CString own_contact;
      if (HasText(contact)) {
        own_contact = contact;
      } else {
        // The default Contact reuses the user part of the request's To, so that later requests of
        // the subscriber name the same user. With user "bob", port 5060 and an empty suffix it
        // reads "<sip:bob@HOST:5060>", HOST being the local address; without a user the "bob@"
        // part is left out.
        const CString user = headers->to->url != nullptr ? headers->to->url->GetUser() : CString();
        own_contact = u"<sip:";
        if (!user.IsEmpty()) own_contact += user + u"@";
        own_contact.AppendFormat(u"%s:%d%s>",
                                 CIPv6Util::toSipUriAddr(config->GetLocalAddr()).GetString(),
                                 config->GetRecvPort(), config->GetContactSuffix());
      }
      answer.Set(u"contact", own_contact);
    }
    // Written exactly as given; unlike in the request builders, a negative value does not select
    // the package's maximum.
    CString value;
    value.Format(u"%d", expires);
    answer.Set(u"expires", value);
  } else {
    // Contact and Expires describe an accepted subscription or publication, so an answer outside
    // 2xx must not carry them.
    answer.Remove(u"contact");
    answer.Remove(u"expires");
  }
  if (!success) {
    CString challenge;
    // The status is tested first because taking a challenge text uses up the one-time stale mark
    // set by AUTHStale; asking for it at another status would lose the mark. When no challenge is
    // available, the 401 leaves without this header.
    if (status == 401 && config->GetAuthChallenge(challenge, kind.method)) {
      answer.Set(u"www-authenticate", challenge);
    }
    // 423 tells the peer that its Expires was too short; Min-Expires gives the shortest duration
    // accepted, so that it can try again with a valid one.
    if (kind.method != SIP_METHOD_REFER && status == 423) {
      // Min-Expires of the package the request's Event header names.
      const WCHAR* package = headers->event != nullptr ? headers->event->GetValue() : nullptr;
      CString value;
      value.Format(u"%d", FindEventTypeRow(package)->minExpires);
      answer.Set(u"min-expires", value);
    }
    // 489 refuses the event package, and Allow-Events lists the packages the peer may use instead.
    if (kind.method != SIP_METHOD_REFER && status == 489) {
      answer.Set(u"allow-events", config->GetAllowEvents());
    }
  }
  if (HasText(content_type) && HasText(body)) answer.SetBody(content_type, body);
  if (!SendResponse(kind.name, transaction_key, answer, kind.notAllowed)) return 0;
  // PUBLISH ends here, as it passes no dialog key.
  if (dialog_key == nullptr) return 1;

  CSipDialogTable& dialogs = core->GetDialogTable();
  if (success && !had_to_tag) {
    CSipConnection* connection = nullptr;
    int remote_port = transaction.remotePort;
    // Fetched before the dialog lock is taken, so that the transaction-table and dialog-table
    // locks are never held together. The connection stays null when the transaction has gone
    // meanwhile.
    TransactionConnection(this, transaction_key, connection);  // holds one use when found
    CString port;
    port.Format(u"%d", remote_port);
    CSipDialogTable::ScopedLock hold(dialogs);
    // This side received the request, so its own tag is the To tag and the peer's is the From tag.
    // The key follows that order: Call-ID "c1", To tag "t" and From tag "f" give "c1tf".
    if (dialogs.Create(call_id, to_tag, from_tag, false, &request, transaction.remoteHost, port,
                       connection)) {
      *dialog_key = CSipDialogTable::MakeKey(call_id, to_tag, from_tag);
      // Turns the dialog's connection toward its next hop, where later requests in the dialog have
      // to go; that need not be the address this request came from. It runs under the same lock as
      // Create, so no other thread sees the dialog in between.
      dialogs.UseNextHop(*dialog_key, core->GetConnManager());
    }
    // Gives back the use taken by TransactionConnection, whether or not the dialog was made.
    if (connection != nullptr) connection->Release();
  } else {
    // Reached by refusals and by answers whose To tag already existed, such as the 200 to a
    // refreshing SUBSCRIBE. No dialog is made; the dialog's remote CSeq is moved up to the number
    // of the answered request.
    CString cseq;
    cseq.Format(u"%d", request_cseq);
    CSipDialogTable::ScopedLock hold(dialogs);
    dialogs.RaiseRemoteCSeq(CSipDialogTable::MakeKey(call_id, to_tag, from_tag), cseq);
  }
  return 1;
}

// dialog_key is written only when this answer creates the dialog. After a refusal or a refresh it
// still holds what the caller put there.
int CSipClient::SIPResponseSUBSCRIBE(const WCHAR* transaction_key, int status, int expires,
                                     CString& dialog_key, const WCHAR* contact,
                                     const WCHAR* content_type, const WCHAR* body) {
  return RespondToEventRequest(kSubscribeKind, transaction_key, status, expires, &dialog_key,
                               contact, nullptr, content_type, body);
}

int CSipClient::SIPResponseREFER(const WCHAR* transaction_key, int status, CString& dialog_key,
                                 const WCHAR* content_type, const WCHAR* body) {
  return RespondToEventRequest(kReferKind, transaction_key, status, 0, &dialog_key, nullptr,
                               nullptr, content_type, body);
}

// With no dialog key passed, the shared routine returns right after sending, and the dialog table
// is never touched.
int CSipClient::SIPResponsePUBLISH(const WCHAR* transaction_key, int status, int expires,
                                   const WCHAR* etag, const WCHAR* content_type,
                                   const WCHAR* body) {
  return RespondToEventRequest(kPublishKind, transaction_key, status, expires, nullptr, nullptr,
                               etag, content_type, body);
}

// The package must have been announced as supported before it can be subscribed to. The request
// keeps the default CSeq of 1, which is valid because its new Call-ID starts a numbering of its
// own.
int CSipClient::SIPSubscribe(const WCHAR* request_uri, const WCHAR* to, SIP_EVENT_TYPE event,
                             int expires, const WCHAR* dest_host, const WCHAR* event_id,
                             const WCHAR* content_type, const WCHAR* body) {
  if (!IsRunning()) {
    m_pConfig->Log(2, u"SIPSubscribe() - ServerSocket Not Initialized");
    return 0;
  }
  if (!m_pConfig->HasSupportedEvent(event)) {
    m_pConfig->Log(2, u"SIPSubscribe() - Not Supported Event");
    return 0;
  }
  OutgoingRequest request;
  request.name = u"SIPSubscribe()";
  request.parseErrorFormat = u"SIPSubscribe() Message Parse Error\r\nat \"%s\"\r\n%s";
  request.method = SIP_METHOD_SUBSCRIBE;
  request.callId = m_pConfig->NewCallId();
  BeginRequest(request, CString(Text(request_uri)), m_pConfig->GetOwnNameAddr(), CString(Text(to)));
  CString& text = request.text;
  AppendEventLine(text, event, event_id);
  text.AppendFormat(u"\r\nExpires: %d\r\n", ExpiresOrMaximum(event, expires));
  m_pConfig->AppendExtraHeaders(text, SIP_METHOD_SUBSCRIBE);
  text.AppendFormat(u"Contact: %s\r\n", m_pConfig->GetContactUri().GetString());
  AppendOptionalBody(text, content_type, body);
  return SendRequestTo(request, dest_host, m_pConfig->GetPeerRecvPort());
}

int CSipClient::SIPSubscribe(const WCHAR* dialog_key, SIP_EVENT_TYPE event, int expires,
                             const WCHAR* event_id, const WCHAR* content_type, const WCHAR* body) {
  if (!IsRunning()) {
    m_pConfig->Log(2, u"SIPSubscribe() - ServerSocket Not Initialized");
    return 0;
  }
  if (!m_pConfig->HasSupportedEvent(event)) {
    m_pConfig->Log(2, u"SIPSubscribe() - Not Supported Event");
    return 0;
  }
  DialogSnapshot dialog;
  // An unknown dialog gives 0 without a log line.
  if (!ReadDialog(dialog_key, dialog)) return 0;
  OutgoingRequest request;
  request.name = u"SIPSubscribe";
  request.parseErrorFormat = u"SIPSubscribe() Message Parse Error\r\nat \"%s\"\r\n%s";
  request.method = SIP_METHOD_SUBSCRIBE;
  request.callId = dialog.callId;
  // Continues the dialog's own numbering: a local CSeq of 4 gives 5, and the initial -1 gives 1.
  request.cseq = NextDialogCSeq(dialog.localCSeq);
  BeginDialogRequest(request, dialog);
  CString& text = request.text;
  text += u"Max-Forwards: 70\r\n";
  AppendEventLine(text, event, event_id);
  text.AppendFormat(u"\r\nExpires: %d\r\n", ExpiresOrMaximum(event, expires));
  m_pConfig->AppendExtraHeaders(text, SIP_METHOD_SUBSCRIBE);
  text.AppendFormat(u"Contact: %s\r\n", m_pConfig->GetContactUri().GetString());
  AppendOptionalBody(text, content_type, body);
  return SendRequestInDialog(request, dialog_key);
}

// Leaves ends_dialog false, so a terminating NOTIFY ends the dialog only when its last listed
// subscription goes. The -1 of SendNotify is passed on to the caller too.
int CSipClient::SIPNotifyEvent(const WCHAR* dialog_key, SIP_EVENT_TYPE event, SIP_EVENT_STATE state,
                               SIP_EVENT_REASON reason, int expires, const WCHAR* event_id,
                               const WCHAR* content_type, const WCHAR* body) {
  return SendNotify(dialog_key, event, state, reason, expires, event_id, content_type, body,
                    nullptr);
}

void CSipClient::EndExpiredSubscription(const CString& dialog_key, int kind,
                                        const CString& event_id, bool last) {
  CString sent;
  // `last` goes in as ends_dialog because the expired entry may already be out of the table, whose
  // count then cannot show that the dialog is finished. Any result other than 1, including -1, is
  // logged, and the event is still posted.
  if (SendNotify(dialog_key, static_cast<SIP_EVENT_TYPE>(kind), SIP_EVENT_STATE_TERMINATED,
                 SIP_EVENT_REASON_TIMEOUT, 0, event_id, nullptr, nullptr, &sent, last) != 1) {
    m_pConfig->Log(2, u"Subscription expired, terminating NOTIFY not sent [%s]",
                   dialog_key.GetString());
  }
  // The application hears of it as of a request that timed out: event 40 with
  // 408, the dialog key and the NOTIFY's Event and Subscription-State.
  // Without a NOTIFY that left (no connection), the record is built from a
  // bare one carrying only those two headers.
  CSipMessage notify;
  // `sent` stays empty when SendNotify gave up before the request left.
  if (sent.IsEmpty() || !notify.Parse(sent)) {
    // This text is parsed only to fill the event record and is never sent, so its request URI just
    // has to be well formed.
    CString bare(u"NOTIFY sip:invalid SIP/2.0\r\n");
    AppendEventLine(bare, static_cast<SIP_EVENT_TYPE>(kind), event_id);
    bare += u"\r\nSubscription-State: terminated;reason=timeout\r\n\r\n";
    notify.Parse(bare);
  }
  m_pCore->PostEvent(SIP_EVENT_ERROR, 408, false, dialog_key, &notify);
}

// Validates the fields, copies the dialog, makes sure the next CSeq is free, builds the text and
// sends it. The subscription table changes before the send when terminating and after it
// otherwise. Returns 1 when sent, 0 when refused or failed, and -1 when a transaction already
// holds the number.
int CSipClient::SendNotify(const WCHAR* dialog_key, SIP_EVENT_TYPE event, SIP_EVENT_STATE state,
                           SIP_EVENT_REASON reason, int expires, const WCHAR* event_id,
                           const WCHAR* content_type, const WCHAR* body, CString* sent_text,
                           bool ends_dialog) {
  if (!IsRunning()) {
    m_pConfig->Log(2, u"SIPNotifyEvent() - ServerSocket Not Initialized");
    return 0;
  }
  // State and reason index name tables: values outside them are refused like
  // missing fields.
  const int state_index = static_cast<int>(state);
  const int reason_index = static_cast<int>(reason);
  const bool state_known = state_index >= 0 && state_index < kEventStateCount;
  const bool reason_known = reason_index >= 0 && reason_index < kEventReasonCount;
  // A terminated state needs a known reason because the reason's name is written into the header.
  // An active state needs a body pointer; an empty string passes this test, and the NOTIFY then
  // goes out without a body.
  if (dialog_key == nullptr || !state_known || !reason_known ||
      (state == SIP_EVENT_STATE_TERMINATED && reason == SIP_EVENT_REASON_UNKNOWN) ||
      (state == SIP_EVENT_STATE_ACTIVE && body == nullptr)) {
    m_pConfig->Log(2, u"SIPNotifyEvent() - required field is NULL");
    return 0;
  }
  DialogSnapshot dialog;
  if (!ReadDialog(dialog_key, dialog)) {
    m_pConfig->Log(2, u"SIPNotifyEvent() - [%s] Dialog Not Exists", dialog_key);
    return 0;
  }
  OutgoingRequest request;
  request.name = u"SIPNotifyEvent";
  request.method = SIP_METHOD_NOTIFY;
  request.callId = dialog.callId;
  request.cseq = NextDialogCSeq(dialog.localCSeq);
  {
    CString key;
    // The key of a client transaction is the Call-ID, the letter c and the CSeq: Call-ID "abc"
    // with a local CSeq of 4 gives "abcc5". ReadDialog already passes over numbers in use, so this
    // catches a transaction created since then. The block ends the guard before the request is
    // built and sent.
    key.Format(u"%s%c%d", dialog.callId.GetString(), u'c', request.cseq);
    CSipTransactionTable& table = m_pCore->GetTransactionTable();
    CSipTransactionTable::Guard guard(table);
    if (table.GetState(key) != TRANSACTION_STATE_NONE) {
      m_pConfig->Log(2, u"SIPNotifyEvent() - [%s] Dialog // Pre Transaction Exists", dialog_key);
      return -1;
    }
  }
  // The From line shows the client's current identity, but its tag has to be the dialog's local
  // tag, or the peer could not match the NOTIFY to the dialog.
  const CString from = m_pConfig->GetOwnNameAddr() + u";tag=" + dialog.localTag;
  BeginDialogRequest(request, dialog, &from);
  CString& text = request.text;
  AppendEventLine(text, event, event_id);
  // A finished subscription has a reason and no remaining time; any other state carries the time
  // left, for example "Subscription-State: active;expires=300".
  if (state == SIP_EVENT_STATE_TERMINATED) {
    text.AppendFormat(u"\r\nSubscription-State: %s;reason=%s\r\n",
                      SIP_EVENT_STATE_NAMES[SIP_EVENT_STATE_TERMINATED],
                      SIP_EVENT_REASON_NAMES[reason]);
  } else {
    text.AppendFormat(u"\r\nSubscription-State: %s;expires=%d\r\n", SIP_EVENT_STATE_NAMES[state],
                      expires);
  }
  m_pConfig->AppendExtraHeaders(text, SIP_METHOD_NOTIFY);
  text.AppendFormat(u"Contact: %s\r\n", m_pConfig->GetContactUri().GetString());
  AppendOptionalBody(text, content_type, body);
  request.textOut = sent_text;
  CSipSubscriptionTable* subscriptions = m_pConfig->GetSubscriptionTable();
  const WCHAR* id = Text(event_id);
  if (state == SIP_EVENT_STATE_TERMINATED) {
    // The dialog ends with its last subscription, before the NOTIFY leaves; a
    // NOTIFY for a subscription the table does not know leaves it (the rule of
    // both sides).
    const int left = subscriptions != nullptr ? subscriptions->Remove(dialog_key, event, id) : -1;
    // With two subscriptions in the dialog, removing the first leaves 1 and the dialog stays;
    // removing the second leaves 0 and ends it. Without a table the count is -1, so only
    // ends_dialog can end the dialog. The removal stands even if the send then fails.
    request.endsDialog = ends_dialog || left == 0;
    return SendRequestInDialog(request, dialog_key) == 1 ? 1 : 0;
  }
  // The table is updated only after the NOTIFY has left, so a failed send neither prolongs nor
  // registers a subscription.
  if (SendRequestInDialog(request, dialog_key) != 1) return 0;
  if (subscriptions == nullptr) return 1;
  // Refresh fails when no entry matches, which is the case for the first NOTIFY of a subscription;
  // that NOTIFY registers it with this side as the notifier.
  if (!subscriptions->Refresh(dialog_key, event, expires, id)) {
    subscriptions->Add(dialog_key, event, expires, id, SubscriptionSide::kNotifier);
    m_pConfig->Log(3, u"Registered Event Subscription [%d:%s=%d]", static_cast<int>(event), id,
                   expires);
  }
  return 1;
}

// `target` supplies both the request URI and the To header. `refer_to` is written as it stands, so
// it must already be a complete Refer-To value.
int CSipClient::SIPRefer(const WCHAR* target, const WCHAR* refer_to, const WCHAR* dest_host,
                         const WCHAR* content_type, const WCHAR* body) {
  if (!IsRunning()) {
    m_pConfig->Log(2, u"SIPRefer - ServerSocket Not Initialized");
    return 0;
  }
  if (!HasText(refer_to)) {
    m_pConfig->Log(2, u"SIPRefer - ReferTo Parameter is Empty");
    return 0;
  }
  // A REFER makes the peer report progress in NOTIFY requests of the "refer" package, so the
  // client must support that package before sending one.
  if (!m_pConfig->HasSupportedEvent(SIP_EVENT_TYPE_REFER)) {
    m_pConfig->Log(2, u"SIPRefer - Not Supported <refer> Event");
    return 0;
  }
  OutgoingRequest request;
  request.name = u"SIPRefer";
  request.parseErrorFormat = u"SIPRefer - Message Parse Error\r\nat \"%s\"\r\n%s";
  request.method = SIP_METHOD_REFER;
  request.callId = m_pConfig->NewCallId();
  BeginRequest(request, m_pConfig->MakeRequestUri(target), m_pConfig->GetOwnNameAddr(),
               m_pConfig->MakeNameAddr(target, nullptr));
  CString& text = request.text;
  text.AppendFormat(u"Refer-To: %s\r\n", refer_to);
  m_pConfig->AppendExtraHeaders(text, SIP_METHOD_REFER);
  text.AppendFormat(u"Contact: %s\r\n", m_pConfig->GetContactUri().GetString());
  AppendOptionalBody(text, content_type, body);
  return SendRequestTo(request, dest_host, m_pConfig->GetPeerRecvPort());
}

// Needs no target, because BeginDialogRequest takes the request URI, the route and the To header
// from the dialog. A missing dialog is logged here and gives 0.
int CSipClient::SIPReferMore(const WCHAR* dialog_key, const WCHAR* refer_to,
                             const WCHAR* content_type, const WCHAR* body) {
  if (!IsRunning()) {
    m_pConfig->Log(2, u"SIPRefer(Dialog) - ServerSocket Not Initialized");
    return 0;
  }
  if (!HasText(refer_to)) {
    m_pConfig->Log(2, u"SIPRefer(Dialog) - ReferTo Parameter is Empty");
    return 0;
  }
  if (!m_pConfig->HasSupportedEvent(SIP_EVENT_TYPE_REFER)) {
    m_pConfig->Log(2, u"SIPRefer - Not Supported <refer> Event");
    return 0;
  }
  DialogSnapshot dialog;
  if (!ReadDialog(dialog_key, dialog)) {
    m_pConfig->Log(2, u"SIPRefer(%s) - Dialog Not Exists", Text(dialog_key));
    return 0;
  }
  OutgoingRequest request;
  request.name = u"SIPRefer";
  request.parseErrorFormat = u"SIPRefer Message Parse Error\r\nat \"%s\"\r\n%s";
  request.method = SIP_METHOD_REFER;
  request.callId = dialog.callId;
  request.cseq = NextDialogCSeq(dialog.localCSeq);
  BeginDialogRequest(request, dialog);
  CString& text = request.text;
  text.AppendFormat(u"Refer-To: %s\r\n", refer_to);
  m_pConfig->AppendExtraHeaders(text, SIP_METHOD_REFER);
  AppendOptionalBody(text, content_type, body);
  return SendRequestInDialog(request, dialog_key);
}

int CSipClient::SIPPublish(const WCHAR* request_uri, const WCHAR* to, SIP_EVENT_TYPE event,
                           int expires, const WCHAR* if_match, const WCHAR* dest_host,
                           const WCHAR* content_type, const WCHAR* body) {
  if (!IsRunning()) {
    m_pConfig->Log(2, u"SIPPublish - ServerSocket Not Initialized");
    return 0;
  }
  // An entity tag refers to state published before, so a refresh or a removal may come without a
  // body. A first publication has no tag and needs both content type and body.
  if (!HasText(if_match) && (!HasText(content_type) || !HasText(body))) {
    m_pConfig->Log(2, u"SIPPublish: SIP-If-Match is Empty, and BODY is NULL");
    return 0;
  }
  if (!m_pConfig->HasSupportedEvent(event)) {
    m_pConfig->Log(2, u"SIPPublish() - Not Supported Event");
    return 0;
  }
  OutgoingRequest request;
  request.name = u"SIPPublish";
  request.parseErrorFormat = u"SIPPublish Message Parse Error\r\nat \"%s\"\r\n%s";
  request.method = SIP_METHOD_PUBLISH;
  request.callId = m_pConfig->NewCallId();
  // Reads the settings' REGISTER counter without advancing it here. Any start value will do,
  // because the Call-ID is new.
  request.cseq = m_pConfig->RegisterCSeq();
  BeginRequest(request, CString(Text(request_uri)), m_pConfig->GetOwnNameAddr(), CString(Text(to)));
  CString& text = request.text;
  text.AppendFormat(u"Event: %s\r\n", EventRow(event).name);
  // With an entity tag, an Expires of 0 removes the published state.
  text.AppendFormat(u"Expires: %d\r\n", ExpiresOrMaximum(event, expires));
  if (HasText(if_match)) text.AppendFormat(u"SIP-If-Match: %s\r\n", if_match);
  m_pConfig->AppendExtraHeaders(text, SIP_METHOD_PUBLISH);
  AppendOptionalBody(text, content_type, body);
  return SendRequestTo(request, dest_host, m_pConfig->GetPeerRecvPort());
}

// --- Re-sends -------------------------------------------------------------------------

namespace {

// What a re-send takes of the old transaction under the transaction-table lock.
struct ResendSource {
  CString text;
  CString callId;
  CString remoteHost;
  int remotePort = 0;
  // Already the number of the new request: an old CSeq of 3 is stored as 4.
  int cseq = 0;
  CSipConnection* connection = nullptr;  // one use taken when set
};

// Copies the texts and takes the connection's use under one guard, so the old transaction may
// disappear afterwards without harm. On false, `out` is untouched and no use is held; on true, the
// caller must release a non-null connection.
bool ReadResendSource(CSipClient* client, const WCHAR* key, ResendSource& out) {
  CSipTransactionTable& table = client->GetCore()->GetTransactionTable();
  CSipTransactionTable::Guard guard(table);
  CSipTransaction* transaction = table.Find(key);
  if (transaction == nullptr) return false;
  out.text = transaction->GetRequestText();
  out.callId = transaction->m_strCallId;
  out.remoteHost = transaction->m_strRemoteAddr;
  out.remotePort = transaction->m_nRemotePort;
  out.cseq = transaction->m_nCSeq + 1;
  out.connection = transaction->GetConnection();
  if (out.connection != nullptr) out.connection->AddUse();
  return true;
}

// Sets CSeq to "<number> <method>" in the typed header and the raw value.
void SetCSeqOf(CSipMessage& message, int number) {
  // For an INVITE re-sent as number 5 the value is "5 INVITE". The message must have headers; both
  // callers test that first.
  CString cseq;
  cseq.Format(u"%d %s", number, CSipClient::SIPGetMethodTypeStr(message.method));
  message.headers->SetCSeq(cseq);
  message.headers->SetHeaderValue(u"cseq", cseq);
}

// Creates the new client transaction of a re-send; a REGISTER becomes the
// settings' current REGISTER. Logs a failure by the table's code.
bool CreateResendTransaction(CSipClient* client, const WCHAR* name, const ResendSource& source,
                             CSipMessage& message, const CString& encoded,
                             CSipConnection* connection) {
  CSipConfig* config = client->GetSipConfig();
  CSipTransactionTable& table = client->GetCore()->GetTransactionTable();
  int error = SIP_TRANSACTION_ERROR_NONE;
  bool created = false;
  {
    // The guard covers Create and GetLastErrorCode together, so the code belongs to this attempt
    // and not to another thread's. It also keeps the transaction alive while its key is read;
    // logging waits until the guard is gone.
    CSipTransactionTable::Guard guard(table);
    CSipTransaction* transaction = table.Create(true, source.callId, source.cseq, message.method,
                                                encoded, &message, connection);
    if (transaction != nullptr) {
      created = true;
      if (message.method == SIP_METHOD_REGISTER) {
        // Moves the REGISTER counter to the number just used, so that the next REGISTER does not
        // repeat it, and makes the pending-REGISTER check follow the re-sent transaction instead
        // of the old one.
        config->RegisterCSeq() = source.cseq;
        config->RegisterKey() = transaction->m_strKey;
      }
    } else {
      error = table.GetLastErrorCode();
    }
  }
  if (created) return true;
  CString format(name);
  format += CreateFailureFormat(error);
  config->Log(1, format.GetString(), source.remoteHost, source.remotePort, encoded);
  return false;
}

void LogConnectionFailed(CSipConfig* config, const WCHAR* name, const CString& host, int port,
                         const CString& encoded) {
  // The name becomes part of the format string, so it must not contain a percent sign.
  CString format(name);
  format += u" To %s:%d [Connection Failed]\r\n\r\n%s";
  config->Log(1, format.GetString(), host, port, encoded);
}

// The request text with its top Via's branch replaced by a new one: a request
// sent again (with credentials, or to a new target) is a new transaction
// (RFC 3261 8.1.3.5). The text as it was when it has no branch.
CString WithNewBranch(CSipClient* client, const CString& text) {
  CSipMessage parsed;
  CString branch;
  // The parse serves only to find the branch value; the replacement is made in the original text,
  // so everything else stays as it was first sent.
  if (!parsed.Parse(text) || parsed.headers == nullptr || parsed.headers->via == nullptr ||
      !parsed.headers->via->parameters.GetHeaderParam(u"branch", branch) || branch.IsEmpty()) {
    return text;
  }
  const CString from = u"branch=" + branch;
  const int at = text.Find(from);
  // The search needs the exact spelling "branch=" and value. A parameter written another way, such
  // as "Branch=", is not found, and the text is returned unchanged.
  if (at < 0) return text;
  return text.Left(at) + u"branch=" + client->GetCore()->NewBranch() +
         text.Mid(at + from.GetLength());
}

}  // namespace

// Repeats a request with credentials after a challenge: same Call-ID and connection, CSeq one
// higher, new branch. A null credential leaves that header as it was in the old request.
int CSipClient::SIPReTransmitRequest(const WCHAR* transaction_key, const WCHAR* authorization,
                                     const WCHAR* proxy_authorization) {
  if (!IsRunning() || transaction_key == nullptr) return 0;
  ResendSource source;
  if (!ReadResendSource(this, transaction_key, source)) {
    m_pConfig->Log(4, u"SIPReTransmitRequest() not found transaction [%s]", transaction_key);
    return 0;
  }
  int result = 0;
  CSipMessage message;
  if (message.Parse(WithNewBranch(this, source.text)) && message.requestLine != nullptr &&
      message.headers != nullptr) {
    SetCSeqOf(message, source.cseq);
    if (authorization != nullptr) message.headers->SetHeaderValue(u"authorization", authorization);
    if (proxy_authorization != nullptr) {
      message.headers->SetHeaderValue(u"proxy-authorization", proxy_authorization);
    }
    // Encoded after the CSeq and the credentials are set, and before connecting, because the
    // connection-failure log prints this text as well.
    const CString encoded = message.Encode();
    if (source.connection == nullptr || !source.connection->Connect()) {
      LogConnectionFailed(m_pConfig, u"SIPReTransmitRequest", source.remoteHost, source.remotePort,
                          encoded);
    } else if (CreateResendTransaction(this, u"SIPReTransmitRequest", source, message, encoded,
                                       source.connection)) {
      result = 1;
    }
  }
  // Every path after a successful ReadResendSource comes through here, also a failed parse, so the
  // use taken there is given back exactly once.
  if (source.connection != nullptr) source.connection->Release();
  return result;
}

// Sends the old request to a new request URI, with the To, From and Call-ID it already had. The
// new URI must begin as a SIP address, otherwise nothing is looked up or sent.
int CSipClient::SIPRedirectRequest(const WCHAR* transaction_key, const WCHAR* request_uri,
                                   const WCHAR* dest_host, int dest_port) {
  if (!IsRunning() || request_uri == nullptr || !BeginsWithSip(request_uri) ||
      transaction_key == nullptr) {
    return 0;
  }
  ResendSource source;
  if (!ReadResendSource(this, transaction_key, source)) {
    m_pConfig->Log(4, u"SIPRedirectRequest() not found transaction [%s]", transaction_key);
    return 0;
  }
  int result = 0;
  CSipMessage message;
  if (message.Parse(WithNewBranch(this, source.text)) && message.requestLine != nullptr &&
      message.headers != nullptr) {
    CString start;
    start.Format(u"%s %s SIP/2.0", SIPGetMethodTypeStr(message.method), request_uri);
    // Only the start line is replaced, for example by "INVITE sip:bob@host SIP/2.0"; a URI that
    // does not decode ends the attempt with 0.
    if (message.requestLine->Decode(start)) {
      SetCSeqOf(message, source.cseq);
      const CString encoded = message.Encode();
      CSipConnection* connection = source.connection;
      std::unique_ptr<CSipConnection> fresh;
      // Without a destination host the request goes over the old connection and dest_port is
      // ignored. With one, a new connection is made, and the copied host and port are overwritten
      // so that failure logs name the new destination. Until the transaction exists, `fresh` owns
      // that connection and deletes it on failure.
      if (dest_host != nullptr) {
        fresh.reset(NewConnection(dest_host, dest_port));
        connection = fresh.get();
        source.remoteHost = dest_host;
        source.remotePort = dest_port;
      }
      if (connection == nullptr || !connection->Connect()) {
        LogConnectionFailed(m_pConfig, u"SIPRedirectRequest", source.remoteHost, source.remotePort,
                            encoded);
      } else if (CreateResendTransaction(this, u"SIPRedirectRequest", source, message, encoded,
                                         connection)) {
        result = 1;
        // The transaction holds a use and has registered the connection with
        // the manager, which deletes it once idle.
        fresh.release();
      }
    }
  }
  // The old connection's use is returned even when the request left over a new one.
  if (source.connection != nullptr) source.connection->Release();
  return result;
}
