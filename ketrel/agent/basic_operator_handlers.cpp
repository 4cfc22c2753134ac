// The message core's per-method handlers: responses to this side's requests,
// requests from peers, and the OPTIONS answer.
#include <algorithm>

#include "ketrel/agent/basic_operator.h"
#include "ketrel/agent/core_log.h"
#include "ketrel/agent/sip_config_interface.h"
#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/sip_response_shaper.h"
#include "ketrel/agent/sip_subscription_table.h"
#include "ketrel/agent/sip_transaction.h"
#include "ketrel/agent/sip_transaction_table.h"
#include "ketrel/agent/timer_queue.h"
#include "ketrel/message/sip_header.h"
#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_message.h"
#include "ketrel/message/sip_name_addr.h"
#include "ketrel/message/sip_parameter.h"
#include "ketrel/message/sip_single_headers.h"
#include "ketrel/message/sip_start_line.h"
#include "ketrel/message/sip_url.h"
#include "ketrel/support/util.h"
#include "ketrel/support/xml_doc.h"
#include "ketrel/support/xml_node.h"

using ketrel_core::CoreLog;

namespace {

// Auto-action bits of the settings.
constexpr int kAutoOptions = 0x1;
constexpr int kAutoInfo = 0x4;
// The quiet bits silence events, not the handling behind them. This one drops provisional answers
// to requests other than INVITE; the two below drop INFO and MESSAGE answers under 300, while
// higher ones are posted as kEventError.
constexpr int kQuietProvisional = 0x8;
constexpr int kQuietInfo = 0x10;
constexpr int kQuietMessage = 0x20;

// Event types posted to the application window.
constexpr int kEventInviteSuccess = 6;
constexpr int kEventInviteReject = 7;
constexpr int kEventInviteInfo = 8;
// Posted with status 0 when the INVITE was answered 180 and waits for the application, and with
// status 1 when a final refusal was already sent here.
constexpr int kEventRequestInvite = 20;
constexpr int kEventRequestBye = 21;
constexpr int kEventRequestOptions = 22;
constexpr int kEventRequestRegister = 23;
constexpr int kEventResponseBye = 30;
constexpr int kEventResponseOptions = 31;
constexpr int kEventResponseCancel = 32;
constexpr int kEventResponseRegister = 33;
constexpr int kEventReceivedMessage = 34;
constexpr int kEventReceivedNotify = 35;
constexpr int kEventReceivedInfo = 36;
constexpr int kEventResponseNotify = 37;
constexpr int kEventResponseInfo = 38;
constexpr int kEventResponseMessage = 39;
// Replaces the INFO and MESSAGE answer events when their quiet bit is set and the status is 300 or
// more, so that a failure is still reported.
constexpr int kEventError = 40;
constexpr int kEventProvisional = 41;
constexpr int kEventRequestSubscribe = 50;
constexpr int kEventResponseSubscribe = 51;
constexpr int kEventRequestPublish = 52;
constexpr int kEventResponsePublish = 53;
constexpr int kEventRequestRefer = 54;
constexpr int kEventResponseRefer = 55;

// Bounds the Expires of a received INVITE before it is turned into milliseconds: 3600 s gives
// 3,600,000, which fits 32 bits, whereas an unbounded 4294968 s would wrap round to a timer of 704
// ms.
constexpr int kMaxInviteExpirySeconds = 3600;
// Exclusive bound on the Content-Length of a NOTIFY examined as a server notice: 149 is examined,
// 150 is not.
constexpr int kServerNoticeMaxLength = 150;

// Without settings each bit reads as unset: optional automatic answers stay off and no event is
// silenced.
bool AutoAction(ISipConfig* config, int bits) {
  return config != nullptr && config->IsAutoAction(bits);
}

bool EqualsNoCase(const CString& a, const WCHAR* b) { return a.CompareNoCase(b) == 0; }

}  // namespace

// ---- Shared steps

bool BasicOperator::SendAnswer(CSipResponseShaper& answer, CSipConnection* connection,
                               const WCHAR* transaction_id, bool only_while_answerable) {
  // Held from the state check through the send to the storing of the answer. Two threads answering
  // the same transaction are thus serialized, and the pointer found below stays valid for the tag
  // lookup.
  TableLock hold(*transactions_);
  const CSipTransaction* transaction =
      transaction_id != nullptr ? transactions_->Find(transaction_id) : nullptr;
  // A missing transaction fails this check too, so a caller that asks for it never sends an answer
  // without a live transaction behind it.
  if (only_while_answerable &&
      (transaction == nullptr || (transaction->m_state != TRANSACTION_STATE_TRYING &&
                                  transaction->m_state != TRANSACTION_STATE_PROCEEDING))) {
    return false;
  }
  // All answers to one request must show the same To tag: if a 180 went out with tag A and was
  // stored, the later 200 finds A in m_strLocalTag and reuses it. A fresh tag would look to the
  // peer like a second dialog.
  if (answer.RequestToTag().IsEmpty() && answer.GetCode() != 100) {
    answer.SetToTag(transaction != nullptr && !transaction->m_strLocalTag.IsEmpty()
                        ? transaction->m_strLocalTag
                        : NewTag());
  }
  // Encoded once, after the tag is set, so that the text stored for retransmissions is exactly the
  // text that was sent.
  const CString text = answer.Encode();
  if (!SendText(connection, text)) return false;
  // Reached only after a successful send; a failed one leaves the transaction with its earlier
  // answer and tag.
  if (transaction_id != nullptr) {
    transactions_->UpdateAnswer(transaction_id, text, answer.GetMethod(), answer.GetCode(),
                                answer.GetToTag());
  }
  return true;
}

bool BasicOperator::AnswerCurrent(int code, bool drop_contact) {
  CSipResponseShaper answer(*message_, code);
  // Has to come before SendAnswer, which encodes the answer and sends it at once.
  if (drop_contact) answer.Remove(u"contact");
  return SendAnswer(answer, connection_, transactionId_);
}

void BasicOperator::RaiseRemoteCSeq(bool in_dialog, const WCHAR* key) {
  // A request outside a dialog has no remote CSeq to keep, so callers can pass their in_dialog
  // flag without testing it first.
  if (!in_dialog || key == nullptr) return;
  CSipDialogTable::ScopedLock hold(dialogs_);
  dialogs_.RaiseRemoteCSeq(key, cseqNumber_);
}

void BasicOperator::RaiseLocalCSeq(const WCHAR* key) {
  if (key == nullptr) return;
  CSipDialogTable::ScopedLock hold(dialogs_);
  dialogs_.RaiseLocalCSeq(key, cseqNumber_);
}

void BasicOperator::RemoveDialog(const WCHAR* key) {
  // The dialog-table lock is taken here, so a caller must not rely on a CSipDialog pointer it
  // found earlier once this returns.
  if (key == nullptr) return;
  CSipDialogTable::ScopedLock hold(dialogs_);
  dialogs_.Remove(key);
}

void BasicOperator::EndLogin(const WCHAR* key) {
  // The dialog-table lock is released again before the settings are touched. The login state
  // changes only when the current message's Call-ID is that of the login, so the end of another
  // dialog does not log this side out.
  RemoveDialog(key);
  if (config_ != nullptr && config_->IsLoginEntity(callId_)) {
    config_->SetLoginStatus(false);
    config_->SetMySID(config_->GetLocalAddr());
  }
}

// Remote address and port ("%d") and connection of the current transaction.
void BasicOperator::TransactionPeer(CString& address, CString& port, CSipConnection*& connection) {
  // The lookup uses the current message's transaction id, so the result is meaningful only on the
  // dispatch thread after matching.
  CSipTransaction* transaction = transactions_->Find(transactionId_);
  // The outputs are cleared before the lookup result is tested: for an absent transaction the
  // caller gets an empty address and a null connection, not leftovers.
  address.Empty();
  port.Empty();
  connection = nullptr;
  if (transaction == nullptr) return;
  address = transaction->m_strRemoteAddr;
  port.Format(u"%d", transaction->m_nRemotePort);
  // Borrowed without AddUse. The caller must keep the transaction-table lock until a dialog, or a
  // use of its own, holds the connection.
  connection = transaction->GetConnection();
}

// ---- Responses

int BasicOperator::HandleResponse() {
  const CString first_line = LoggedFirstLine();
  // A message without a status line counts as status 0 and is dropped by the range check that
  // follows.
  const int status = message_->statusLine != nullptr ? message_->statusLine->GetStatusCode() : 0;
  if (status < 100) {
    CoreLog(config_, 2, u"Wrong status code: %s", first_line.GetString());
    return -1;
  }
  const SIP_METHOD_TYPE method = static_cast<SIP_METHOD_TYPE>(method_);
  // This side sent the request: the From party is local.
  const CString key = CSipDialogTable::MakeKey(callId_, fromTag_, toTag_);
  // The response has matched a client transaction of this side, so its CSeq
  // is one this side sent: whatever the dialog's CSeq has become since (a
  // BYE sent while an INFO waits), the answer goes on (RFC 3261 17.1.3).
  bool in_dialog = false;
  {
    // Held for the lookup only. The cases below may take the transaction-table lock, which must
    // come first in the lock order, so this lock cannot stay held across them.
    CSipDialogTable::ScopedLock hold(dialogs_);
    in_dialog = dialogs_.Contains(key);
  }
  // Null outside a dialog. Some events below pass `key` instead, because the application needs the
  // dialog's name even when the dialog is new or already removed.
  const WCHAR* dialog_key = in_dialog ? key.GetString() : nullptr;
  CSipMessage* message = message_.get();

  // Ends here before any dialog or CSeq change. Without this exit a 100 to a BYE would reach the
  // BYE case and remove the dialog before the final answer.
  if (status < 200 && method != SIP_METHOD_INVITE) {
    if (!AutoAction(config_, kQuietProvisional)) {
      // A provisional answer to a NOTIFY names its dialog even when the table does not hold it;
      // the other methods then pass null.
      const WCHAR* event_key = method == SIP_METHOD_NOTIFY ? key.GetString() : dialog_key;
      PostEvent(kEventProvisional, status, in_dialog, event_key, message);
    }
    return status;
  }

  switch (method) {
    case SIP_METHOD_INVITE:
      if (status < 200) {
        // Within a dialog, 180 is the only provisional answer that raises the local CSeq; 100 or
        // 183 just posts the event.
        if (in_dialog && status == 180) RaiseLocalCSeq(key);
        PostEvent(kEventInviteInfo, status, in_dialog, dialog_key, message);
      } else if (status < 300) {
        // The ACK goes out before the application hears of the answer: a request
        // it sends at once in the new dialog (a re-INVITE, a BYE) must not reach
        // the peer ahead of the ACK (RFC 3261 14.1).
        if (!in_dialog) {
          // The dialog must exist before SendAck, which takes the Request-URI, route and
          // connection of a 2xx ACK from it. The event then carries in_dialog false together with
          // the new key, which tells a first answer from that of a re-INVITE.
          CreateClientDialog();
          SendAck(status);
          PostEvent(kEventInviteSuccess, status, false, key, message);
        } else {
          RaiseLocalCSeq(key);
          // Comes before SendAck so that the ACK already goes to the target in the new Contact.
          RefreshDialogTarget(key);
          SendAck(status);
          // For a re-INVITE the application sees 200 whichever 2xx arrived; a 202 is reported as
          // 200 too.
          PostEvent(kEventInviteSuccess, 200, true, key, message);
        }
      } else {
        // A refused re-INVITE leaves the dialog in place and only moves its CSeq on. The ACK is
        // owed to the peer in either case.
        if (in_dialog) RaiseLocalCSeq(key);
        SendAck(status);
        PostEvent(kEventInviteReject, status, in_dialog, dialog_key, message);
      }
      break;
    case SIP_METHOD_OPTIONS:
      // Reported without a dialog even if the OPTIONS was sent inside one.
      PostEvent(kEventResponseOptions, status, false, nullptr, message);
      break;
    case SIP_METHOD_BYE:
      if (status != 200) {
        CoreLog(config_, 2, u"received %d response for BYE\r\n MESSAGE : %s", status,
                LoggedText().GetString());
      }
      // Any final answer ends the dialog, so a 481 or a 500 to the BYE removes it as a 200 does.
      // The event still names it through `key`, a string of its own that survives the removal.
      RemoveDialog(key);
      PostEvent(kEventResponseBye, status, false, key, message);
      break;
    case SIP_METHOD_CANCEL:
      PostEvent(kEventResponseCancel, status, in_dialog, dialog_key, message);
      break;
    case SIP_METHOD_REGISTER:
      HandleRegisterResponse(status, in_dialog, key);
      break;
    case SIP_METHOD_SUBSCRIBE:
    case SIP_METHOD_REFER:
      // Only a SUBSCRIBE can make its dialog here; a REFER outside a dialog just gets its event.
      // The flag is overwritten with the result, so the event says in_dialog true once the dialog
      // was made.
      if (!in_dialog && method == SIP_METHOD_SUBSCRIBE && status >= 200 && status < 300) {
        // The 2xx that comes before any NOTIFY makes the dialog, with the route
        // set of its Record-Route (RFC 6665 4.1.2.4; RFC 3261 12.1.2).
        in_dialog = CreateSubscriberDialog(key);
      } else if (in_dialog) {
        // 481 and 408 mean that the peer no longer knows or reaches the dialog, so it goes.
        // Another failure, such as 423, concerns that one request and leaves the dialog usable.
        if (status == 481 || status == 408) {
          RemoveDialog(key);
        } else {
          RaiseLocalCSeq(key);
        }
      }
      PostEvent(method == SIP_METHOD_SUBSCRIBE ? kEventResponseSubscribe : kEventResponseRefer,
                status, in_dialog, key, message);
      break;
    case SIP_METHOD_NOTIFY:
      // The same two codes end the dialog on the notifying side. They are tested before in_dialog,
      // unlike in the SUBSCRIBE case.
      if (status == 481 || status == 408) {
        RemoveDialog(key);
      } else if (in_dialog) {
        RaiseLocalCSeq(key);
      }
      PostEvent(kEventResponseNotify, status, in_dialog, key, message);
      break;
    case SIP_METHOD_INFO:
    case SIP_METHOD_MESSAGE: {
      const bool info = method == SIP_METHOD_INFO;
      const bool quiet = AutoAction(config_, info ? kQuietInfo : kQuietMessage);
      if (in_dialog) RaiseLocalCSeq(key);
      const int normal = info ? kEventResponseInfo : kEventResponseMessage;
      // With the INFO quiet bit set, a 200 posts nothing and a 486 posts event 40; without it both
      // post event 38. The CSeq was raised above either way.
      if (status < 300) {
        if (!quiet) PostEvent(normal, status, in_dialog, dialog_key, message);
      } else {
        PostEvent(quiet ? kEventError : normal, status, in_dialog, dialog_key, message);
      }
      break;
    }
    case SIP_METHOD_PUBLISH:
      PostEvent(kEventResponsePublish, status, in_dialog, key, message);
      break;
    default:
      break;
  }
  return status;
}

bool BasicOperator::CreateDialogOnTransactionPeer(const CString& local_tag,
                                                  const CString& remote_tag, bool client,
                                                  CSipMessage* message, int local_cseq) {
  // Both locks in their order, so that the transaction's connection stays alive
  // while the dialog takes its use.
  TableLock hold(*transactions_);
  CString address;
  CString port;
  CSipConnection* connection = nullptr;
  // Fills the three values under the lock taken above; the connection is still only borrowed when
  // it reaches Create.
  TransactionPeer(address, port, connection);
  CSipDialogTable::ScopedLock dialog_hold(dialogs_);
  // An empty address, which means that no transaction was found, is passed on as a null pointer.
  if (!dialogs_.Create(callId_, local_tag, remote_tag, client, message,
                       address.IsEmpty() ? nullptr : address.GetString(), port, connection)) {
    return false;
  }
  CSipDialog* dialog = dialogs_.Find(CSipDialogTable::MakeKey(callId_, local_tag, remote_tag));
  // A negative local_cseq keeps the number Create gave the dialog. The 2xx paths pass -1, while a
  // dialog made by a received NOTIFY passes 1 because this side has sent nothing in it yet.
  if (dialog != nullptr && local_cseq >= 0) dialog->localCSeq = local_cseq;
  return true;
}

bool BasicOperator::CreateSubscriberDialog(const CString& key) {
  // This side sent the SUBSCRIBE, so its From tag is the local one. Both locks are free again when
  // the call returns, as UseDialogNextHop needs them to be.
  if (!CreateDialogOnTransactionPeer(fromTag_, toTag_, true, message_.get(), -1)) return false;
  UseDialogNextHop(key);
  // The subscription lives from the 2xx: its Expires bounds it until a NOTIFY
  // states its own, and its end takes the dialog with it.
  CSipSubscriptionTable* subscriptions =
      config_ != nullptr ? config_->GetSubscriptionTable() : nullptr;
  // From here on the return value says only that the dialog exists. A missing subscription table,
  // transaction or package skips the subscription entry and still returns true.
  if (subscriptions == nullptr) return true;
  CSipMessage request;
  {
    // The stored request is parsed under the lock because its text belongs to the transaction,
    // which another thread could delete once the lock is free. After this scope only the local
    // copy is used.
    TableLock hold(*transactions_);
    const CSipTransaction* transaction = transactions_->Find(transactionId_);
    if (transaction == nullptr || !request.Parse(transaction->GetRequestText())) return true;
  }
  // Taken from the SUBSCRIBE, not from the 2xx, which need not repeat the Event header.
  CSipParamHeader* event = request.headers != nullptr ? request.headers->event : nullptr;
  const auto* package = event != nullptr ? config_->FindSupportedEvent(event->GetValue()) : nullptr;
  if (package == nullptr) return true;
  CString event_id;
  // Kept apart from the text so that an Event without an id is passed as null and not as an id.
  const bool has_id = event->parameters.GetHeaderParam(u"id", event_id);
  // The 2xx has the last word: if the SUBSCRIBE asked for 3600 and the 2xx grants 600, the
  // subscription gets 600. The requested time counts only when the 2xx states none, and with
  // neither the value is 0.
  const unsigned int expires =
      headers_->expires != nullptr ? headers_->expires->GetDeltaSeconds()
      : request.headers->expires != nullptr ? request.headers->expires->GetDeltaSeconds()
                                            : 0;
  // Refresh comes first so that a subscription already entered under this key, package and id gets
  // the new time instead of a second entry.
  if (!subscriptions->Refresh(key, package->id, static_cast<int>(expires),
                              has_id ? event_id.GetString() : nullptr)) {
    subscriptions->Add(key, package->id, static_cast<int>(expires),
                       has_id ? event_id.GetString() : nullptr);
  }
  return true;
}

void BasicOperator::CreateClientDialog() {
  // When the table refuses the dialog there is no next hop to set. Nothing is reported back, and
  // the callers continue with the ACK or the login state.
  if (!CreateDialogOnTransactionPeer(fromTag_, toTag_, true, message_.get(), -1)) return;
  UseDialogNextHop(CSipDialogTable::MakeKey(callId_, fromTag_, toTag_));
}

void BasicOperator::RefreshDialogTarget(const CString& key) {
  {
    CSipDialogTable::ScopedLock hold(dialogs_);
    CSipDialog* dialog = dialogs_.Find(key);
    // The dialog can have been removed by another thread since HandleResponse looked it up,
    // because the lock was free in between.
    if (dialog == nullptr) return;
    dialog->RefreshTarget(headers_);
  }
  // Called after the scope above has closed, since it takes the dialog-table lock itself and then
  // connects without it.
  UseDialogNextHop(key);
}

void BasicOperator::UseDialogNextHop(const CString& key) {
  CSipConnection* next_hop = nullptr;
  {
    CSipDialogTable::ScopedLock hold(dialogs_);
    dialogs_.UseNextHop(key, connManager_);
    // Looked up after UseNextHop, so that the connection read here is the one just chosen and not
    // the one the dialog had before.
    CSipDialog* dialog = dialogs_.Find(key);
    next_hop = dialog != nullptr ? dialog->GetConnection() : nullptr;
    // Taken while the lock still protects the dialog. Without this use the connection could be
    // freed between the unlock and Connect if another thread removed the dialog.
    if (next_hop != nullptr) next_hop->AddUse();
  }
  // A host name in the route resolves here, outside the locks; the ACK and
  // the dialog's requests find the address resolved.
  if (next_hop != nullptr) {
    next_hop->Connect();
    // Gives back only the use added above; the dialog keeps its own.
    next_hop->Release();
  }
}

void BasicOperator::HandleRegisterResponse(int status, bool in_dialog, const CString& key) {
  CSipMessage* message = message_.get();
  CXmlDoc* document = nullptr;
  // Only a 2xx body of kind 2 is read as XML. A body that does not parse is treated like no
  // document, so the answer then just raises the CSeq.
  if (status >= 200 && status < 300 && message->GetBodyKind() == 2) {
    document = new CXmlDoc();
    if (!document->loadXML(message->body) || !document->isParsed()) {
      delete document;
      document = nullptr;
    }
  }
  if (document != nullptr) {
    CXmlNode node;
    // A login answer makes the dialog first and then, if the Call-ID is the login's, takes the
    // user and host of the To header as this side's identity. The event below still carries the
    // in_dialog value from before, so a new login shows false.
    if (document->selectNode(u"/login", node)) {
      CreateClientDialog();
      if (config_ != nullptr && config_->IsLoginEntity(callId_)) {
        config_->SetLoginStatus(true);
        if (headers_->to != nullptr && headers_->to->url != nullptr) {
          config_->SetMySID(headers_->to->GetUserAndHost());
        }
      }
    } else if (document->selectNode(u"/presence/tuple/status", node)) {
      const CString im = node.getChildText(u"im");
      // Only "offline", in any case, inside an existing dialog ends the login. Another status, or
      // an offline outside a dialog, just takes the path that raises the CSeq.
      if (!in_dialog || !EqualsNoCase(im, u"offline")) {
        RaiseLocalCSeq(key);
      } else {
        EndLogin(key);
      }
    }
    // Attached whatever its root element is, so that PostEvent can hand the parsed document to the
    // application.
    message->bodyObject = document;
  } else if (status >= 200 && in_dialog) {
    RaiseLocalCSeq(key);
  }
  PostEvent(kEventResponseRegister, status, in_dialog, key, message);
  // The event record owns the document from now on.
  message->bodyObject = nullptr;
}

// ---- Requests

int BasicOperator::HandleRequest(bool in_dialog, const WCHAR* dialog_key) {
  // Events outside a dialog carry a null key, although dialog_key itself may be set.
  const WCHAR* key = in_dialog ? dialog_key : nullptr;
  CSipMessage* message = message_.get();
  CString host;
  int port = 5060;
  // Host and port serve the log lines only. Without a connection they stay empty and 5060.
  if (connection_ != nullptr) {
    host = connection_->GetRemoteAddress();
    port = connection_->GetRemotePort();
  }
  switch (message->method) {
    case SIP_METHOD_INVITE:
      return HandleInvite(in_dialog, dialog_key);
    case SIP_METHOD_OPTIONS: {
      int status = 0;
      // The status in the event tells the application who answers: 200 means the automatic answer
      // was attempted here, 0 leaves the OPTIONS to responseOptions.
      if (AutoAction(config_, kAutoOptions)) {
        status = 200;
        // Must precede PostEvent, which moves header objects out of the message that the answer is
        // built from.
        AnswerOptions(*message, transactionId_, status, nullptr, nullptr);
      }
      PostEvent(kEventRequestOptions, status, false, nullptr, message);
      return 0;
    }
    case SIP_METHOD_BYE:
      if (in_dialog) {
        // Answered before the event takes its parts of the request.
        if (!AnswerCurrent(200, false)) {
          CoreLog(config_, 1, u"failed sending 200 response for BYE to %s:%d", host.GetString(),
                  port);
        }
        PostEvent(kEventRequestBye, 0, true, dialog_key, message);
        CSipDialogTable::ScopedLock hold(dialogs_);
        // The peer sent this BYE, so the To tag is the local one and stands first. The dialog goes
        // after the event is posted, and also when the 200 could not be sent.
        dialogs_.RemoveTags(callId_, toTag_, fromTag_);
      } else {
        // A BYE for an unknown dialog is settled here with 481, and the application hears nothing
        // of it.
        if (!AnswerCurrent(481, false)) {
          CoreLog(config_, 1, u"failed sending 481 response for BYE to %s:%d", host.GetString(),
                  port);
        }
      }
      return 0;
    case SIP_METHOD_REGISTER:
      // No answer is sent here; the application gets the request with status 0 and has to answer
      // it.
      PostEvent(kEventRequestRegister, 0, in_dialog, key, message);
      return 0;
    case SIP_METHOD_SUBSCRIBE:
    case SIP_METHOD_PUBLISH:
      return HandleSubscribeOrPublish(in_dialog, dialog_key);
    case SIP_METHOD_NOTIFY:
      return HandleNotify(in_dialog, dialog_key);
    case SIP_METHOD_INFO:
      if (AutoAction(config_, kAutoInfo)) {
        // The remote CSeq moves only if the 200 went out. The event is posted whether or not it
        // did, and also when automatic answers are off.
        if (AnswerCurrent(200, true)) {
          RaiseRemoteCSeq(in_dialog, dialog_key);
        } else {
          CoreLog(config_, 1, u"failed sending 200 response for INFO to %s:%d", host.GetString(),
                  port);
        }
      }
      PostEvent(kEventReceivedInfo, 0, in_dialog, key, message);
      return 0;
    case SIP_METHOD_REFER:
      // Refer-To is what makes a REFER actionable. Without it the core answers 400 itself and
      // posts no event.
      if (headers_->referTo != nullptr) {
        PostEvent(kEventRequestRefer, 0, in_dialog, key, message);
        return 0;
      } else {
        if (!AnswerCurrent(400, false)) {
          CoreLog(config_, 1, u"failed sending 400 response for REFER to %s:%d", host.GetString(),
                  port);
        }
        return 400;
      }
    case SIP_METHOD_MESSAGE: {
      // Answered 200 whatever the auto-action bits say; the event then carries no dialog, even for
      // a MESSAGE sent inside one.
      if (!AnswerCurrent(200, true)) {
        CoreLog(config_, 1, u"failed sending 200 response for MESSAGE to %s", host.GetString());
      }
      PostEvent(kEventReceivedMessage, 0, false, nullptr, message);
      return 0;
    }
    default:
      CoreLog(config_, 1, u"Drop - unsupported method [%s]",
              LoggedFirstLine().GetString());
      return 0;
  }
}

BasicOperator::InviteInProgress BasicOperator::FindInviteInProgress(const WCHAR* dialog_key,
                                                                    int except_remote_cseq) {
  if (dialog_key == nullptr) return InviteInProgress::kNone;
  // Both locks are needed together, because the CSeq numbers come from the dialog and the states
  // from the transactions.
  TableLock hold(*transactions_);
  CSipDialogTable::ScopedLock dialog_hold(dialogs_);
  const CSipDialog* dialog = dialogs_.Find(dialog_key);
  if (dialog == nullptr) return InviteInProgress::kNone;
  // Needs both locks held. A transaction is found by direction, Call-ID and CSeq: with
  // localInviteCSeq 7 it looks for this side's transaction of CSeq 7 and accepts it only while it
  // is trying or proceeding.
  auto in_progress = [this, dialog](bool client, int cseq) {
    // A negative number means that no INVITE was noted in that direction.
    if (cseq < 0) return false;
    const CSipTransaction* transaction =
        transactions_->Find(CSipTransaction::MakeKey(client, dialog->callId, cseq));
    return transaction != nullptr && transaction->m_method == SIP_METHOD_INVITE &&
           (transaction->m_state == TRANSACTION_STATE_TRYING ||
            transaction->m_state == TRANSACTION_STATE_PROCEEDING);
  };
  // Checked first, so when both sides have an INVITE open the result is kLocal and the caller
  // answers 491.
  if (in_progress(true, dialog->localInviteCSeq)) return InviteInProgress::kLocal;
  // The INVITE being handled has a transaction in progress itself; excluding its number keeps it
  // from being taken for an earlier one that blocks it.
  if (dialog->remoteInviteCSeq != except_remote_cseq &&
      in_progress(false, dialog->remoteInviteCSeq)) {
    return InviteInProgress::kRemote;
  }
  return InviteInProgress::kNone;
}

void BasicOperator::NoteDialogInvite(const WCHAR* dialog_key, bool local, int cseq) {
  if (dialog_key == nullptr) return;
  CSipDialogTable::ScopedLock hold(dialogs_);
  CSipDialog* dialog = dialogs_.Find(dialog_key);
  // Only the latest number for each direction is kept, so a new note replaces the previous one.
  if (dialog == nullptr) return;
  (local ? dialog->localInviteCSeq : dialog->remoteInviteCSeq) = cseq;
}

int BasicOperator::HandleInvite(bool in_dialog, const WCHAR* dialog_key) {
  const WCHAR* key = in_dialog ? dialog_key : nullptr;
  CSipMessage* message = message_.get();
  CString host;
  int port = 5060;
  if (connection_ != nullptr) {
    host = connection_->GetRemoteAddress();
    port = connection_->GetRemotePort();
  }
  if (in_dialog) {
    // A re-INVITE while another INVITE of the dialog is in progress: 491 when
    // it is this side's (glare), 500 with Retry-After when it is the peer's
    // own earlier one (RFC 3261 14.2). The core answers; the application is
    // told as of any INVITE answered here.
    int cseq = -1;
    // An unreadable number becomes -1, which excludes no real INVITE from the search below.
    if (!CUtil::StringToInt(cseqNumber_, cseq)) cseq = -1;
    const InviteInProgress pending = FindInviteInProgress(dialog_key, cseq);
    if (pending != InviteInProgress::kNone) {
      const bool glare = pending == InviteInProgress::kLocal;
      CSipResponseShaper answer(*message, glare ? 491 : 500);
      answer.Remove(u"contact");
      // Only the 500 tells the peer how long to wait, five seconds here; in the glare case the 491
      // goes out without it.
      if (!glare) answer.Set(u"retry-after", CString(u"5"));
      if (!SendAnswer(answer, connection_, transactionId_)) {
        CoreLog(config_, 1, u"failed sending %d response for INVITE to %s:%d", answer.GetCode(),
                host.GetString(), port);
      }
      // The refused INVITE has used its CSeq number, so the dialog's remote number moves on for it
      // as for an accepted one.
      RaiseRemoteCSeq(in_dialog, dialog_key);
      PostEvent(kEventRequestInvite, 1, in_dialog, key, message);
      return -1;
    }
    // Noted only after the check. If the peer's INVITE 4 is open and 5 is refused, the note stays
    // at 4, so a later 6 is still measured against the open one.
    NoteDialogInvite(dialog_key, false, cseq);
  }
  // Applies to re-INVITEs as well as to new calls. Without settings calls are accepted.
  if (config_ != nullptr && !config_->IsCallAccept()) {
    if (!AnswerCurrent(480, false)) {
      CoreLog(config_, 1, u"failed sending 480 response (NotAcceptMode) for INVITE to %s:%d",
              host.GetString(), port);
    }
    PostEvent(kEventRequestInvite, 1, in_dialog, key, message);
    RaiseRemoteCSeq(in_dialog, dialog_key);
    return -1;
  }

  int code = 180;
  CString min_se_text;
  // A Min-SE of -1 means none is configured: no interval is then too small.
  const int min_se = config_ != nullptr ? config_->GetMinSE() : -1;
  if (headers_->sessionExpires != nullptr && min_se >= 0) {
    int session_expires = 0;
    const CString value = headers_->sessionExpires->GetValue();
    // The empty check keeps a blank value from counting as a small interval. With a minimum of 90,
    // a Session-Expires of 60 gives 422 with Min-SE 90, while 90 itself passes and gives 180.
    if (CUtil::StringToInt(value, session_expires) && !value.IsEmpty() &&
        session_expires < min_se) {
      code = 422;
      min_se_text.Format(u"%d", min_se);
    }
  }
  CSipResponseShaper answer(*message, code);
  answer.Remove(u"contact");
  if (code == 422) {
    // The 422 must not confirm the interval it rejects; Min-SE names the smallest one that would
    // do.
    answer.Remove(u"session-expires");
    answer.Set(u"min-se", min_se_text);
  }
  // The answer is stored in the transaction along with its To tag, so the final answer sent later
  // can reuse that tag.
  if (!SendAnswer(answer, connection_, transactionId_)) {
    CoreLog(config_, 1, u"failed sending %d response for INVITE to %s:%d", code, host.GetString(),
            port);
  }
  RaiseRemoteCSeq(in_dialog, dialog_key);

  if (code == 180) {
    PostEvent(kEventRequestInvite, 0, in_dialog, key, message);
    if (config_ != nullptr && !config_->IsServerMode() && headers_->expires != nullptr) {
      const unsigned int expires = headers_->expires->GetDeltaSeconds();
      // An Expires of 0 arms no timer.
      if (expires > 0) {
        // An Expires of 86400 is cut to 3600, which arms the timer for 3,600,000 ms.
        const unsigned int seconds =
            std::min<unsigned int>(expires, static_cast<unsigned int>(kMaxInviteExpirySeconds));
        // The timer gets the transaction's id, not a pointer to it, as the transaction may be gone
        // by the time it fires.
        transactions_->Schedule(seconds * 1000, new CInviteExpiryTimer(transactionId_));
      }
    }
  } else {
    PostEvent(kEventRequestInvite, 1, in_dialog, key, message);
  }
  return 0;
}

int BasicOperator::HandleSubscribeOrPublish(bool in_dialog, const WCHAR* dialog_key) {
  const WCHAR* key = in_dialog ? dialog_key : nullptr;
  CSipMessage* message = message_.get();
  const bool subscribe = message->method == SIP_METHOD_SUBSCRIBE;
  CString host;
  int port = 5060;
  if (connection_ != nullptr) {
    host = connection_->GetRemoteAddress();
    port = connection_->GetRemotePort();
  }
  // Empty without settings; used by both refusals that list the supported events.
  const CString allow_events = config_ != nullptr ? CString(config_->GetAllowEvents()) : CString();
  // Builds a refusal that carries one explanatory header and returns whether it was sent. Only 423
  // brings its own reason phrase; for the other codes the reason is passed as null.
  auto refuse = [&](int code, const WCHAR* header, const CString& value) {
    CSipResponseShaper answer(*message, code, code == 423 ? u"Interval too small" : nullptr);
    answer.Set(header, value);
    return SendAnswer(answer, connection_, transactionId_);
  };

  if (subscribe && !in_dialog && !toTag_.IsEmpty()) {
    // A To tag names a dialog: one that has ended (its subscription expired or
    // terminated) is not started again (RFC 3261 12.2.2, RFC 6665 4.2.1.2).
    if (!AnswerCurrent(481, true)) {
      CoreLog(config_, 1, u"failed sending 481 response for SUBSCRIBE to %s:%d", host.GetString(),
              port);
    }
    return 481;
  }
  if (headers_->event == nullptr) {
    if (!refuse(400, u"allow-events", allow_events)) {
      CoreLog(config_, 1,
              subscribe ? u"failed sending 400 response for SUBSCRIBE to %s:%d"
                        : u"failed sending 400 response for PUBLISH to %s:%d",
              host.GetString(), port);
    }
    return 400;
  }
  // The result is also null without settings, so every event package then counts as unsupported
  // and is answered 489.
  const auto* package =
      config_ != nullptr ? config_->FindSupportedEvent(headers_->event->GetValue()) : nullptr;
  if (package == nullptr) {
    if (!refuse(489, u"allow-events", allow_events)) {
      if (subscribe) {
        CoreLog(config_, 1, u"failed sending 489 response for SUBSCRIBE to %s", host.GetString());
      } else {
        CoreLog(config_, 1, u"failed sending 489 response for PUBLISH to %s:%d", host.GetString(),
                port);
      }
    }
    return 489;
  }
  if (headers_->expires != nullptr) {
    const unsigned int expires = headers_->expires->GetDeltaSeconds();
    // 0 is let through because it ends a subscription or a publication. With a minimum of 60, both
    // 0 and 60 pass, while 59 is refused with 423 and Min-Expires 60.
    if (expires == 0 || expires >= static_cast<unsigned int>(package->minExpires)) {
      // Nothing is answered and no dialog is made here: the application decides on an acceptable
      // request and sends the answer.
      PostEvent(subscribe ? kEventRequestSubscribe : kEventRequestPublish, 0, in_dialog, key,
                message);
      return 0;
    }
  }
  CString minimum;
  minimum.Format(u"%d", package->minExpires);
  if (!refuse(423, u"min-expires", minimum)) {
    if (subscribe) {
      CoreLog(config_, 1, u"failed sending 423 response for SUBSCRIBE to %s:%d", host.GetString(),
              port);
    } else {
      CoreLog(config_, 1, u"failed sending 423 response for PUBLISH to %s", host.GetString());
    }
  }
  return 423;
}

int BasicOperator::HandleNotify(bool in_dialog, const WCHAR* dialog_key) {
  CSipMessage* message = message_.get();
  // A copy of the key, empty when none was given, so it stays usable after the dialog it names has
  // been removed.
  const CString key = dialog_key == nullptr ? CString() : CString(dialog_key);
  CString host;
  if (connection_ != nullptr) host = connection_->GetRemoteAddress();
  const auto* package = headers_->event != nullptr && config_ != nullptr
                            ? config_->FindSupportedEvent(headers_->event->GetValue())
                            : nullptr;
  // A NOTIFY without an Event header skips these checks and is answered 200 below; the server
  // notice arrives that way. With an Event, getting past this block guarantees that `package` and
  // the Subscription-State are not null, and the code below relies on that.
  if (headers_->event != nullptr) {
    if (package == nullptr || headers_->subscriptionState == nullptr) {
      // An unsupported package takes precedence: if the Subscription-State is missing too, the
      // answer is still 489 and not 400.
      const int code = package == nullptr ? 489 : 400;
      CSipResponseShaper answer(*message, code);
      if (code == 489 && config_ != nullptr) answer.Set(u"allow-events", config_->GetAllowEvents());
      if (!SendAnswer(answer, connection_, transactionId_)) {
        CoreLog(config_, 1,
                code == 489 ? u"failed sending 489 response for NOTIFY to %s"
                            : u"failed sending 400 response for NOTIFY to %s",
                host.GetString());
      }
      return code;
    }
  }

  // Subscriptions, dialog and CSeq change only once the 200 went out. After a failed send they
  // stay as they were, so a repeated NOTIFY meets the same state.
  if (AnswerCurrent(200, false)) {
    if (headers_->event != nullptr) {
      CString event_id;
      const bool has_id = headers_->event->parameters.GetHeaderParam(u"id", event_id);
      CString expires_text;
      headers_->subscriptionState->parameters.GetHeaderParam(u"expires", expires_text);
      int expires = 0;
      // A missing, unreadable or negative expires parameter is passed on as 0.
      if (!CUtil::StringToInt(expires_text, expires) || expires < 0) expires = 0;
      CSipSubscriptionTable* subscriptions =
          config_ != nullptr ? config_->GetSubscriptionTable() : nullptr;
      const CString state = headers_->subscriptionState->GetValue();
      const WCHAR* id = has_id ? event_id.GetString() : nullptr;
      // Any value other than exactly "terminated", such as "active" or "pending", keeps the
      // subscription going.
      if (state != u"terminated") {
        if (!in_dialog) {
          // A NOTIFY can overtake the 2xx of its SUBSCRIBE, so it may have to make the dialog
          // itself. The peer sent it, which is why the To tag is the local tag here, the reverse
          // of CreateSubscriberDialog.
          const bool created = CreateDialogOnTransactionPeer(toTag_, fromTag_, false, message, 1);
          if (created) UseDialogNextHop(key);
          // A subscription is entered only if its dialog was made, since its expiry acts on that
          // dialog.
          if (created && subscriptions != nullptr) {
            subscriptions->Add(key, package->id, expires, id);
          }
        } else if (subscriptions != nullptr &&
                   !subscriptions->Refresh(key, package->id, expires, id)) {
          // Each NOTIFY re-arms the expiry it states.
          subscriptions->Add(key, package->id, expires, id);
        }
      } else if (subscriptions != nullptr &&
                 subscriptions->Remove(key, package->id, has_id ? event_id.GetString() : u"") ==
                     0) {
        // The dialog ends with its last subscription (the rule of both sides).
        RemoveDialog(key);
      }
    }
    // Uses the flag from before this NOTIFY, so a dialog created just above is not raised here.
    RaiseRemoteCSeq(in_dialog, key);
  } else {
    CoreLog(config_, 1, u"failed sending response 200 for NOTIFY to %s", host.GetString());
  }

  // A notice from the server itself: "kick" ends the login.
  CXmlDoc* document = nullptr;
  // The cheap header tests come first, so a body is parsed only for a short notice without an
  // Event, inside a dialog and with the expected From user.
  if (in_dialog && headers_->event == nullptr && headers_->contentLength < kServerNoticeMaxLength &&
      headers_->from != nullptr && headers_->from->url != nullptr &&
      headers_->from->url->GetUser() == u"KAVUNE" && message->GetBodyKind() == 2) {
    document = new CXmlDoc();
    if (document->loadXML(message->body) && document->isParsed()) {
      CXmlNode node;
      // EndLogin removes the dialog, yet the event below still reports in_dialog true with its
      // key, so the application can tell which one ended. A parsed notice with other content
      // changes nothing and is only passed on.
      if (document->selectNode(u"/server/status[.=\"kick\"]", node)) EndLogin(key);
      message->bodyObject = document;
    } else {
      delete document;
      document = nullptr;
    }
  }
  // Posted even if the 200 could not be sent; only the two refusals above return without an event.
  PostEvent(kEventReceivedNotify, 0, in_dialog, key, message);
  // The posted record has taken the document over; a pointer left here would give one object two
  // owners.
  message->bodyObject = nullptr;
  return 0;
}

// ---- The OPTIONS answer

bool BasicOperator::responseOptions(const CString& request_text, const WCHAR* transaction_id,
                                    int& status, const WCHAR* content_type, const WCHAR* body) {
  CSipMessage request;
  // The request is parsed anew because an explicit answer may come long after Decode has moved on
  // to another message. A text without a To header is refused, since the answer's tag belongs
  // there.
  if (!request.Parse(request_text) || request.headers == nullptr ||
      request.headers->to == nullptr) {
    CoreLog(config_, 2, u"responseOptions not allowed in TID [%s]",
            transaction_id == nullptr ? u"" : transaction_id);
    status = 0;
    return false;
  }
  return AnswerOptions(request, transaction_id, status, content_type, body);
}

bool BasicOperator::AnswerOptions(CSipMessage& request, const WCHAR* transaction_id, int& status,
                                  const WCHAR* content_type, const WCHAR* body) {
  CSipTransactionTable& table = *transactions_;
  CSipConnection* connection = nullptr;
  CString address;
  int port = 0;
  {
    // Covers the checks and the copies only. Connect may have to wait for the network and
    // therefore runs after this scope.
    TableLock hold(table);
    CSipTransaction* transaction =
        transaction_id == nullptr ? nullptr : table.Find(transaction_id);
    if (transaction == nullptr) {
      CoreLog(config_, 4, u"responseOptions not found transaction [%s]",
              transaction_id == nullptr ? u"" : transaction_id);
      return false;
    }
    // Only a received OPTIONS that is still unanswered may be answered; a client transaction,
    // another method or a later state is refused.
    if (transaction->m_bClient || transaction->m_method != SIP_METHOD_OPTIONS ||
        (transaction->m_state != TRANSACTION_STATE_TRYING &&
         transaction->m_state != TRANSACTION_STATE_PROCEEDING) ||
        request.headers == nullptr || request.headers->to == nullptr) {
      CoreLog(config_, 2, u"responseOptions not allowed in TID [%s]", transaction_id);
      status = 0;
      return false;
    }
    address = transaction->m_strRemoteAddr;
    port = transaction->m_nRemotePort;
    connection = transaction->GetConnection();
    // Keeps the connection alive for Connect and the send once the lock no longer protects the
    // transaction.
    if (connection != nullptr) connection->AddUse();
  }

  CSipResponseShaper answer(request, 200, u"OK");
  // Here and for the two headers below, an empty list removes the header, so the answer neither
  // advertises an empty set nor keeps a value from the request.
  if (config_ == nullptr || config_->IsAllowEmpty()) {
    answer.Remove(u"allow");
  } else {
    answer.Set(u"allow", config_->GetAllow());
  }
  if (config_ == nullptr || config_->GetOptionTagCount() == 0) {
    answer.Remove(u"supported");
  } else {
    answer.Set(u"supported", config_->GetSupported());
  }
  if (config_ == nullptr || config_->GetSupportedEventCount() == 0) {
    answer.Remove(u"allow-events");
  } else {
    answer.Set(u"allow-events", config_->GetAllowEvents());
  }
  // Both parts must be non-empty: a body without a type, or a type without a body, is left out.
  if (content_type != nullptr && content_type[0] != 0 && body != nullptr && body[0] != 0) {
    answer.SetBody(content_type, body);
  }

  bool sent = false;
  if (connection == nullptr || !connection->Connect()) {
    CoreLog(config_, 1, u"responseOptions To %s:%d [Connection Failed]\r\n\r\n%s",
            address.GetString(), port, answer.Encode().GetString());
  } else {
    // The state is checked again because the lock was free during Connect. If two threads passed
    // the first check, the one that comes second finds the transaction answered and sends nothing.
    sent = SendAnswer(answer, connection, transaction_id, /*only_while_answerable=*/true);
    if (!sent) {
      CoreLog(config_, 1, u"responseOptions To %s:%d [Send Failed]\r\n\r\n%s",
              address.GetString(), port, answer.Encode().GetString());
    }
  }
  // Balances AddUse on each path that leaves the first scope normally, including a failed Connect;
  // the early returns above happen before the use is taken.
  if (connection != nullptr) connection->Release();
  status = 200;
  return sent;
}
