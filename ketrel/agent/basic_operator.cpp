// The message core: decoding, validation, matching of received messages to
// their transactions and dialogs, the automatic ACK and the CANCEL answer.
#include "ketrel/agent/basic_operator.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwctype>
#include <string>
#include <string_view>

#include "ketrel/agent/core_log.h"
#include "ketrel/agent/sip_config_interface.h"
#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/sip_event_message.h"
#include "ketrel/agent/sip_response_shaper.h"
#include "ketrel/agent/sip_route.h"
#include "ketrel/agent/sip_subscription_table.h"
#include "ketrel/agent/sip_tcp_conn_manager.h"
#include "ketrel/agent/sip_transaction.h"
#include "ketrel/agent/sip_transaction_table.h"
#include "ketrel/message/sip_contact.h"
#include "ketrel/message/sip_header.h"
#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_message.h"
#include "ketrel/message/sip_name_addr.h"
#include "ketrel/message/sip_single_headers.h"
#include "ketrel/message/sip_start_line.h"
#include "ketrel/message/sip_via.h"
#include "ketrel/support/convert.h"
#include "ketrel/support/util.h"
#include "ketrel/support/wire_text.h"

using ketrel_core::CoreLog;

namespace {

// Characters of a broken message (and of its error text) that its log line keeps.
constexpr int kLoggedExcerpt = 512;

// Where the answers to a received request go (RFC 3261 18.2.2, RFC 3581): the
// top Via's received address when it has one, else its sent-by host; its rport
// value when it has one, else its port.
void AnswerAddress(CSipMessage* message, CString& host, int& port) {
  message->GetViaAddress(host, port);
  SipVia* via = message->headers != nullptr ? message->headers->via : nullptr;
  if (via == nullptr || !via->isParsed()) return;
  CString value;
  if (via->parameters.GetHeaderParam(u"received", value) && !value.IsEmpty()) host = value;
  int number = 0;
  if (via->parameters.GetHeaderParam(u"rport", value) && CUtil::StringToInt(value, number) &&
      number >= 1 && number <= 65535) {
    port = number;
  }
}

bool IsWhiteByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int ToInt(const CString& text, int fallback) {
  int value = 0;
  if (text.IsEmpty() || !CUtil::StringToInt(text, value)) return fallback;
  return value;
}

}  // namespace

BasicOperator::BasicOperator() : transactions_(std::make_unique<CSipTransactionTable>()) {
  transactions_->SetCore(this);
}

BasicOperator::~BasicOperator() {
  message_.reset();
  ClearTables();
  // The table's timer worker and collector reach back into the core and the
  // dialog table: they end before either goes.
  transactions_.reset();
}

namespace {

// `prefix` and the 16 lower-case hex digits of `value`.
CString HexId(std::u16string_view prefix, uint64_t value) {
  std::u16string text(prefix);
  for (int shift = 60; shift >= 0; shift -= 4) {
    text += u"0123456789abcdef"[(value >> shift) & 0xF];
  }
  return CString(std::u16string_view(text));
}

}  // namespace

CString BasicOperator::LoggedFirstLine() const {
  return ketrel::LogExcerpt(CUtil::getFirstLine(text_), kLoggedExcerpt);
}

CString BasicOperator::LoggedText() const { return ketrel::LogExcerpt(text_, kLoggedExcerpt); }

CString BasicOperator::NewTag() { return HexId(u"", idGenerator_.Next()); }

void BasicOperator::TagAnswer(CSipMessage* response, int code, const WCHAR* transaction_id) {
  if (code == 100 || response == nullptr || response->headers == nullptr) return;
  CSipHeaderSet* headers = response->headers;
  if (headers->to == nullptr || !headers->to->tag.IsEmpty()) return;
  CString tag;
  if (transaction_id != nullptr && transactions_ != nullptr) {
    TableLock hold(*transactions_);
    const CSipTransaction* transaction = transactions_->Find(transaction_id);
    if (transaction != nullptr) tag = transaction->m_strLocalTag;
  }
  if (tag.IsEmpty()) tag = NewTag();
  const CString to = headers->TaggedValue(u"to", tag);
  headers->SetTo(to);
  headers->SetHeaderValue(u"to", to);
}

CString BasicOperator::NewBranch() { return HexId(u"z9hG4bK", idGenerator_.Next()); }

void BasicOperator::ClearTables() {
  if (transactions_ != nullptr) {
    TableLock hold(*transactions_);
    transactions_->RemoveAll();
  }
  CSipDialogTable::ScopedLock hold(dialogs_);
  dialogs_.RemoveAll();
}

bool BasicOperator::IsDialog(const WCHAR* key) {
  CSipDialogTable::ScopedLock hold(dialogs_);
  return dialogs_.Contains(key);
}

void BasicOperator::RaiseDialogLocalCSeq(const WCHAR* key, const WCHAR* cseq) {
  CSipDialogTable::ScopedLock hold(dialogs_);
  dialogs_.RaiseLocalCSeq(key, cseq);
}

bool BasicOperator::IsAutoAction(int bits) {
  return config_ != nullptr && config_->IsAutoAction(bits);
}

void BasicOperator::WriteTransactionLog(int level, const WCHAR* line) {
  CoreLog(config_, level, u"%s", line == nullptr ? u"" : line);
}

void BasicOperator::PostEvent(int event_type, int status, bool in_dialog, const WCHAR* dialog_key,
                              CSipMessage* message) {
  SipPostEvent(eventWindow_, event_type, status, in_dialog, dialog_key, message, config_);
}

bool BasicOperator::SendText(CSipConnection* connection, const CString& text) {
  if (connection == nullptr) return false;
  return connection->Send(text, nullptr, 0);
}

// ---- Decoding

bool BasicOperator::Decode(const char* bytes) {
  if (bytes == nullptr) return false;
  return Decode(bytes, std::strlen(bytes));
}

bool BasicOperator::Decode(const char* bytes, size_t length) {
  if (bytes == nullptr) return false;
  while (length > 0 && IsWhiteByte(*bytes)) {
    ++bytes;
    --length;
  }
  if (length == 0) {
    CoreLog(config_, 1, u"BO::Decode() DecodeFromUTF8 Failed...");
    return false;
  }
  text_ = ketrel::WireToText(bytes, length);
  if (message_ == nullptr) {
    message_ = std::make_unique<CSipMessage>();
  } else {
    message_->Reset();
  }
  message_->bodyObject = nullptr;
  if (!message_->ParseBytes(bytes, length)) {
    // A flood of broken messages must not fill the disk, nor their bytes forge
    // lines: the line carries a bounded, escaped excerpt of the message.
    const CString where = ketrel::LogExcerpt(message_->errorText, kLoggedExcerpt);
    const CString excerpt = LoggedText();
    CoreLog(config_, 1, u"BasicOperator::Decode() Incoming Message Parse Error\r\nat \"%s\"\r\n%s",
            where.GetString(), excerpt.GetString());
    CSipHeaderSet* failed = message_->headers;
    if (message_->isRequest && message_->requestLine != nullptr && message_->requestLine->parsed &&
        message_->method != SIP_METHOD_ACK &&
        CSipMessage::GetMethodType(message_->requestLine->method) != SIP_METHOD_ACK &&
        failed != nullptr && failed->HasHeader(u"call-id") && failed->HasHeader(u"from") &&
        failed->HasHeader(u"to") && failed->HasHeader(u"via") && failed->HasHeader(u"cseq")) {
      // A request that can be answered learns why it was refused.
      headers_ = failed;
      isRequest_ = true;
      CSipConnection* acquired = nullptr;
      if (connection_ == nullptr && connManager_ != nullptr) {
        CString host;
        int port = 5060;
        if (datagramPort_ > 0) {
          // The Via of a broken request is not trusted (it may name a third
          // party): the answer goes back to the sender.
          host = CString(CA2W(datagramHost_.c_str()));
          port = datagramPort_;
        } else {
          message_->GetViaAddress(host, port);
        }
        acquired = connManager_->AcquireUdp(host, port);
        connection_ = acquired;
      }
      if (connection_ != nullptr) {
        RespondError(400, nullptr, CString(), 2, u"Drop and Response 400 Bad Request [%s]");
      }
      if (acquired != nullptr) {
        acquired->Release();
        connection_ = nullptr;
      }
    }
    headers_ = nullptr;
    return false;
  }
  isRequest_ = message_->isRequest;
  method_ = message_->method;
  headers_ = message_->headers;

  // A datagram brings no connection: the answers go back to the top Via
  // through the manager's one datagram connection to that address, held for
  // this decode. Without a manager nothing can be answered.
  CSipConnection* acquired = nullptr;
  if (isRequest_ && connection_ == nullptr && connManager_ != nullptr) {
    CString host;
    int port = 5060;
    AnswerAddress(message_.get(), host, port);
    acquired = connManager_->AcquireUdp(host, port);
    connection_ = acquired;
  }

  bool result = false;
  if (ValidateRequest()) {
    toTag_ = headers_->to != nullptr ? headers_->to->tag : CString();
    fromTag_ = headers_->from != nullptr ? headers_->from->tag : CString();
    cseqNumber_ = headers_->cseq != nullptr ? headers_->cseq->number : CString();
    callId_ = headers_->callId;
    transactionId_ = callId_;
    transactionId_ += isRequest_ ? u"s" : u"c";
    transactionId_ += cseqNumber_;
    if (isRequest_) {
      result = MatchServerTransaction();
      if (result) CheckInDialogRequest();
    } else {
      crossedAnswer_ = false;
      result = MatchClientTransaction();
      if (result) HandleResponse();
      if (crossedAnswer_) {
        crossedAnswer_ = false;
        EndCrossedAnswer(message_->statusLine->GetStatusCode());
      }
    }
  }

  if (acquired != nullptr) {
    acquired->Release();
    connection_ = nullptr;
  }
  return result;
}

// ---- Validation

bool BasicOperator::RespondError(int code, const WCHAR* header_name, const CString& header_value,
                                 int level, const WCHAR* drop_format) {
  const CString first_line = LoggedFirstLine();
  CSipMessage* message = message_.get();
  const CString method_name = CSipMessage::GetMethodName(message->method);
  CSipResponseShaper answer(*message, code);
  if (header_name != nullptr) answer.Set(header_name, header_value);
  const bool sent = SendAnswer(answer, connection_, nullptr);
  if (!sent) {
    CString host;
    int port = 5060;
    message->GetDestination(host, port);
    CoreLog(config_, 1, u"failed sending - %s response (%d) to %s", method_name.GetString(), code,
            host.GetString());
  }
  CoreLog(config_, level, drop_format, first_line.GetString());
  return sent;
}

bool BasicOperator::ValidateRequest() {
  if (!isRequest_) return true;
  const CString first_line = LoggedFirstLine();
  if (headers_ == nullptr || headers_->callId.IsEmpty() || headers_->from == nullptr ||
      headers_->to == nullptr || headers_->via == nullptr || headers_->cseq == nullptr) {
    CoreLog(config_, 2, u"Drop - required field not set [%s]", first_line.GetString());
    return false;
  }
  const SIP_METHOD_TYPE method = static_cast<SIP_METHOD_TYPE>(method_);
  if (!CSipRequestBuilder::IsSupportedMethod(method)) {
    const CString allow = config_ != nullptr ? config_->GetAllow() : CString();
    RespondError(405, u"allow", allow, 3, u"Drop and Response 405 Method Not Allowed [%s]");
    return false;
  }
  if (headers_->require != nullptr) {
    const int count = headers_->require->GetTokenCount();
    for (int i = count - 1; i >= 0; --i) {
      const CString token = headers_->require->GetToken(i);
      if (config_ != nullptr && config_->FindOptionTag(token)) continue;
      const CString require = headers_->require->Encode();
      if (method == SIP_METHOD_ACK) {
        // An ACK is never answered (RFC 3261 17.1.1.3): it is dropped alone.
        CoreLog(config_, 3, u"Drop ACK [%s / Require: %s]", first_line.GetString(),
                require.GetString());
        return false;
      }
      // The Require value is outside text: an argument of the log line, never
      // part of its format.
      const CString first = LoggedFirstLine();
      CSipResponseShaper answer(*message_, 420);
      answer.Set(u"unsupported", token);
      if (!SendAnswer(answer, connection_, nullptr)) {
        CString host;
        int port = 5060;
        message_->GetDestination(host, port);
        CoreLog(config_, 1, u"failed sending - %s response (%d) to %s",
                CSipMessage::GetMethodName(method), 420, host.GetString());
      }
      CoreLog(config_, 3, u"Drop and Response 420 Bad Extension [%s / Require: %s]",
              first.GetString(), require.GetString());
      return false;
    }
  }
  return true;
}

// ---- Matching a request

bool BasicOperator::MatchServerTransaction() {
  CSipTransactionTable& table = *transactions_;
  TableLock hold(table);
  CSipTransaction* transaction = table.Find(transactionId_);
  const SIP_METHOD_TYPE method = static_cast<SIP_METHOD_TYPE>(method_);
  const CString first_line = LoggedFirstLine();

  // RFC 3261 17.2.3: a request whose top Via branch has the magic cookie
  // belongs to the transaction opened with that branch and sent-by (a CANCEL
  // and the ACK of a failure to the INVITE's); without the cookie the Call-ID
  // and CSeq match stands, as RFC 2543 peers expect.
  bool same_branch = false;
  if (transaction != nullptr && !transaction->m_bClient) {
    CString branch;
    CString sent_by;
    TopViaIdentity(*headers_, branch, sent_by);
    if (HasMagicCookie(branch) && HasMagicCookie(transaction->m_strBranch)) {
      same_branch = branch == transaction->m_strBranch && sent_by == transaction->m_strSentBy;
      const TRANSACTION_STATE current = transaction->m_state;
      if (same_branch && method == SIP_METHOD_ACK && transaction->m_method == SIP_METHOD_INVITE &&
          current == TRANSACTION_STATE_COMPLETED && transaction->m_nStatusCode >= 300) {
        // The ACK of a failure ends the INVITE's wait and goes no further.
        transactionState_ = current;
        table.Update(transactionId_, false, text_, message_.get());
        CoreLog(config_, 3, u"Drop [%s / ack of a final failure absorbed]", first_line.GetString());
        return false;
      }
      if (!same_branch && method == SIP_METHOD_CANCEL) {
        RespondError(481, nullptr, CString(), 3,
                     u"Drop and Response 481 Call/Transaction Does Not Exist [%s / no transaction "
                     u"of its branch]");
        return false;
      }
      if (!same_branch && method == transaction->m_method) {
        // The same Call-ID and CSeq under another branch: another transaction.
        const bool ended =
            current == TRANSACTION_STATE_TERMINATED || current == TRANSACTION_STATE_CONFIRMED ||
            (current == TRANSACTION_STATE_COMPLETED && transaction->m_method != SIP_METHOD_INVITE);
        if (!ended) {
          // A request merged on its way (RFC 3261 8.2.2.2); within a dialog,
          // one out of order.
          if (toTag_.IsEmpty()) {
            RespondError(482, nullptr, CString(), 3,
                         u"Drop and Response 482 Loop Detected [%s / merged request]");
          } else {
            RespondError(500, nullptr, CString(), 3,
                         u"Drop and Response 500 Server Internal Error [%s / CSeq in use]");
          }
          return false;
        }
        delete transaction;
        table.RemoveKey(transactionId_);
        transaction = nullptr;
      }
    }
  }
  const int state = transaction == nullptr ? 0 : static_cast<int>(transaction->m_state);
  transactionState_ = state;

  auto proceed = [&]() -> bool {
    if (state == 0) {
      return table.Create(false, callId_, ToInt(cseqNumber_, 0), method, text_, message_.get(),
                          connection_) != nullptr;
    }
    return table.Update(transactionId_, false, text_, message_.get());
  };
  auto resend = [&]() -> bool {
    table.Resend(transactionId_);
    return false;
  };

  switch (state) {
    case 0:
      if (method == SIP_METHOD_CANCEL) {
        RespondError(
            481, nullptr, CString(), 3,
            u"Drop and Response 481 Call/Transaction Does Not Exist [%s / no transaction]");
        return false;
      }
      return proceed();
    case 2:
      return false;
    case 3:
      if (method == SIP_METHOD_INVITE || (same_branch && method == transaction->m_method)) {
        return resend();
      }
      if (method == SIP_METHOD_CANCEL) return proceed();
      RespondError(403, nullptr, CString(), 3,
                   u"Drop and Response 403 Forbidden [%s / only cancel accepted]");
      return false;
    case 4:
      if (method == SIP_METHOD_CANCEL) {
        RespondError(481, nullptr, CString(), 3,
                     u"Drop and Response 481 [%s / completed, cancel not accepted]");
        return false;
      }
      if (method == SIP_METHOD_ACK) return proceed();
      if (method == transaction->m_method) {
        CoreLog(config_, 3, u"on completed, send resp one more [%s]", first_line.GetString());
        return resend();
      }
      RespondError(403, nullptr, CString(), 3,
                   u"Drop and Response 403 Forbidden [%s / 별개의 request에 call-id가 동일함 ]");
      return false;
    case 5: {
      if (same_branch && method == transaction->m_method) {
        CoreLog(config_, 3, u"on terminated, send resp one more [%s]", first_line.GetString());
        return resend();
      }
      int remote_cseq = -1;
      {
        CSipDialogTable::ScopedLock dialog_hold(dialogs_);
        CSipDialog* dialog = dialogs_.Find(CSipDialogTable::MakeKey(callId_, toTag_, fromTag_));
        if (dialog != nullptr) remote_cseq = dialog->remoteCSeq;
      }
      if (remote_cseq != ToInt(cseqNumber_, -2)) return proceed();
      if (method == transaction->m_method) {
        CoreLog(config_, 3, u"on terminated, send resp one more [%s]", first_line.GetString());
        return resend();
      }
      if (method == SIP_METHOD_CANCEL && transaction->m_lastMethod != SIP_METHOD_INVITE) {
        int status = 200;
        AnswerCancel(text_, transactionId_, status);
        CoreLog(config_, 3, u"on terminated, send CANCEL & INVITE 487 one more [%s]",
                first_line.GetString());
        return false;
      }
      if (method == SIP_METHOD_ACK) {
        if (transaction->m_lastMethod == SIP_METHOD_INVITE) return proceed();
        return false;
      }
      RespondError(481, nullptr, CString(), 3,
                   u"Drop and Response 481 Call/Transaction Does Not Exist [%s / terminated]");
      return false;
    }
    case 6: {
      if (method == SIP_METHOD_CANCEL) {
        RespondError(481, nullptr, CString(), 3,
                     u"Drop and Response 481 [%s / confirmed, cancel not accepted]");
        return false;
      }
      if (method == SIP_METHOD_ACK) {
        // A repeated ACK of a confirmed transaction is absorbed: an ACK never
        // gets a response (RFC 3261 17.2.1).
        CoreLog(config_, 3, u"Drop [%s / ack not accepted]", first_line.GetString());
        return false;
      }
      bool dialog_exists = false;
      {
        CSipDialogTable::ScopedLock dialog_hold(dialogs_);
        dialog_exists = dialogs_.ContainsTags(callId_, toTag_, fromTag_);
      }
      if (dialog_exists) return proceed();
      RespondError(481, nullptr, CString(), 1,
                   u"Drop and Response 481 Call/Transaction Does Not Exist [%s / Error]");
      return false;
    }
    default:
      return false;
  }
}

// ---- Matching a response

bool BasicOperator::MatchClientTransaction() {
  CSipTransactionTable& table = *transactions_;
  TableLock hold(table);
  const CString first_line = LoggedFirstLine();
  CSipTransaction* transaction = table.Find(transactionId_);
  if (transaction == nullptr) {
    CoreLog(config_, 2, u"drop bad response : not exist transaction [%s]", first_line.GetString());
    return false;
  }
  const int status = message_->statusLine != nullptr ? message_->statusLine->GetStatusCode() : 0;
  const int state = static_cast<int>(transaction->m_state);
  const bool to_invite = method_ == SIP_METHOD_INVITE;
  const bool cancelled = transaction->m_lastMethod == SIP_METHOD_CANCEL;
  if (cancelled && to_invite && status >= 200 && status < 300 && state >= 2 && state <= 6 &&
      !IsDialog(CSipDialogTable::MakeKey(callId_, fromTag_, toTag_))) {
    // The callee answered before it saw this side's CANCEL: the call is made
    // and this side ends it once the lock is let go. (A cancelled re-INVITE
    // that was answered leaves the call as it is.)
    crossedAnswer_ = true;
    return false;
  }
  if (state == 2 || state == 3) {
    if (cancelled && to_invite && status == 487) {
      SendAck(487);
      CoreLog(config_, 3, u"Send ACK and Stop processing: waiting cancel transaction [%s]",
              first_line.GetString());
      return false;
    }
    return table.Update(transactionId_, false, text_, message_.get());
  }
  if (state >= 4 && state <= 6) {
    if (transaction->m_lastMethod == SIP_METHOD_CANCEL && to_invite) {
      SendAck(status);
      CoreLog(config_, 3, u"Send ACK one more, and Stop processing: cancelled transaction [%s]",
              first_line.GetString());
      return false;
    }
    if (transaction->m_lastMethod == SIP_METHOD_ACK) {
      if (method_ == SIP_METHOD_CANCEL) {
        // The answer to a CANCEL that a 2xx overtook: the call went on to its
        // ACK; the CANCEL's answer asks for nothing.
        CoreLog(config_, 3, u"drop bad response : cancel of a confirmed call [%s]",
                first_line.GetString());
        return false;
      }
      if (to_invite && status >= 200 && status < 300 && IsForkedAnswer(*transaction)) {
        // Another branch of a forked INVITE answered (RFC 3261 13.2.2.4): its
        // 2xx makes a dialog of its own and is acknowledged on its own; a
        // repeat of it gets its ACK again.
        bool known = false;
        {
          CSipDialogTable::ScopedLock dialog_hold(dialogs_);
          known = dialogs_.ContainsTags(callId_, fromTag_, toTag_);
        }
        if (!known) {
          CoreLog(config_, 3, u"forked answer, new dialog [%s]", first_line.GetString());
          return true;
        }
        SendAck(status);
        return false;
      }
      CoreLog(config_, 3, u"on confirmed, send ACK one more [%s]", first_line.GetString());
      table.Resend(transactionId_);
      return false;
    }
    CoreLog(config_, 2, u"drop bad response : final state transaction [%s]",
            first_line.GetString());
    return false;
  }
  CoreLog(config_, 2, u"drop bad response : unexpected status transaction [%s]",
          first_line.GetString());
  return false;
}

void BasicOperator::EndCrossedAnswer(int status) {
  const CString key = CSipDialogTable::MakeKey(callId_, fromTag_, toTag_);
  CreateClientDialog();
  SendAck(status);
  CoreLog(config_, 3, u"Send ACK and BYE: answered after cancel [%s]",
          LoggedFirstLine().GetString());
  if (unwantedDialogHandler_ && unwantedDialogHandler_(key)) return;
  RemoveDialog(key);
  PostEvent(SIP_EVENT_RESPONSE_BYE, 408, false, key, message_.get());
}

bool BasicOperator::IsForkedAnswer(const CSipTransaction& transaction) {
  if (toTag_.IsEmpty()) return false;
  CSipMessage acked;
  if (!acked.Parse(transaction.GetText()) || acked.headers == nullptr ||
      acked.headers->to == nullptr) {
    return false;
  }
  return acked.headers->to->tag != toTag_;
}

// ---- Automatic ACK

bool BasicOperator::SendAck(int status) {
  CSipTransactionTable& table = *transactions_;
  TableLock hold(table);
  CSipTransaction* transaction = table.Find(transactionId_);
  if (transaction == nullptr || transaction->m_method != SIP_METHOD_INVITE) return false;
  auto ack = std::make_unique<CSipMessage>();
  if (!ack->Parse(text_) || ack->headers == nullptr) return false;
  // The ACK of a failure belongs to the INVITE's transaction (its branch, its
  // Request-URI, its connection); the ACK of a 2xx is a transaction of its own
  // inside the dialog the 2xx made: toward its remote target by its route set
  // (RFC 3261 13.2.2.4), on the dialog's connection.
  const bool success = status >= 200 && status < 300;
  CString request_uri = transaction->m_strRequestUri;
  std::vector<CString> routes;
  CSipConnection* connection = transaction->GetConnection();
  CString old_branch;
  if (success) {
    CSipDialogTable::ScopedLock dialog_hold(dialogs_);
    CSipDialog* dialog = dialogs_.Find(CSipDialogTable::MakeKey(callId_, fromTag_, toTag_));
    if (dialog != nullptr) {
      const ketrel::DialogRouting routing =
          ketrel::RouteInDialog(dialog->remoteTarget, dialog->routeSet);
      request_uri = routing.requestUri;
      routes = routing.routes;
      if (dialog->GetConnection() != nullptr) connection = dialog->GetConnection();
    } else if (headers_->contact != nullptr && headers_->contact->GetTokenCount() > 0) {
      const CString contact = headers_->contact->GetAddress(0);
      if (contact.Left(4).CompareNoCase(u"sip:") == 0 ||
          contact.Left(5).CompareNoCase(u"sips:") == 0) {
        request_uri = contact;
      }
    }
    // The INVITE's branch is read from the copy: the response's own Via may
    // have gone to the application's event record already.
    if (ack->headers->via != nullptr)
      ack->headers->via->parameters.GetHeaderParam(u"branch", old_branch);
  }
  // The dialog's connection outlives the dialog while this ACK uses it.
  if (connection != nullptr) connection->AddUse();
  struct UseRelease {
    CSipConnection* connection;
    ~UseRelease() {
      if (connection != nullptr) connection->Release();
    }
  } use{connection};
  CString line;
  line.Format(u"ACK %s SIP/2.0", request_uri.GetString());
  if (!ack->SetRequestLine(line)) return false;
  CString cseq;
  cseq.Format(u"%s ACK", cseqNumber_.GetString());
  ack->headers->SetCSeq(cseq);
  ack->headers->SetHeaderValue(u"cseq", cseq);
  ack->headers->RemoveHeader(u"contact");
  ack->headers->RemoveHeader(u"record-route");
  ack->headers->RemoveHeader(u"route");
  for (const CString& route : routes) ack->headers->AddHeaderValue(u"route", route);
  ack->ClearBody();
  CSipRequestBuilder builder(ack.get());
  builder.SetMethod(SIP_METHOD_ACK);
  builder.Finalize();
  CString text = ack->Encode();
  if (!old_branch.IsEmpty()) {
    const CString from = u"branch=" + old_branch;
    const int at = text.Find(from);
    if (at >= 0) {
      text = text.Left(at) + u"branch=" + NewBranch() + text.Mid(at + from.GetLength());
    }
  }
  // A stream toward another next hop was connected, outside the locks, when
  // the dialog took it: one that did not open is not connected here, under
  // the table lock.
  const bool unopened_next_hop = connection != nullptr &&
                                 connection != transaction->GetConnection() &&
                                 !connection->IsUdp() && connection->GetSocket() == INVALID_SOCKET;
  if (unopened_next_hop || !SendText(connection, text)) {
    CoreLog(config_, 1, u"failed sending ACK to %s", transaction->m_strRemoteAddr.GetString());
    return false;
  }
  // A 2xx ACK confirms the transaction; the ACK of a forked answer's 2xx
  // leaves the first dialog's ACK stored. The ACK of a failure is kept too, so
  // that a retransmitted final response gets the same ACK again (RFC 3261
  // 17.1.1.2); while a CANCEL of ours is pending the transaction stays as it is.
  if (success && transaction->m_lastMethod == SIP_METHOD_ACK) return true;
  if (status < 300 || transaction->m_lastMethod != SIP_METHOD_CANCEL) {
    table.Update(transactionId_, true, text, ack.get());
  }
  return true;
}

// ---- Answering a CANCEL

bool BasicOperator::AnswerCancel(const CString& cancel_text, const WCHAR* transaction_id,
                                 int& status) {
  CSipTransactionTable& table = *transactions_;
  TableLock hold(table);
  CSipTransaction* transaction = transaction_id == nullptr ? nullptr : table.Find(transaction_id);
  if (transaction == nullptr || (transaction->m_state != TRANSACTION_STATE_TRYING &&
                                 transaction->m_state != TRANSACTION_STATE_PROCEEDING)) {
    status = 0;
    return false;
  }
  CSipConnection* connection = transaction->GetConnection();
  const CString host = transaction->m_strRemoteAddr;
  const int port = transaction->m_nRemotePort;
  CSipMessage cancel;
  bool sent = false;
  if (cancel.Parse(cancel_text) && cancel.headers != nullptr) {
    CSipResponseShaper answer(cancel, status);
    sent = SendAnswer(answer, connection, transaction_id);
  }
  if (!sent) {
    CoreLog(config_, 1, u"failed sending response %d for CANCEL to %s:%d", status, host.GetString(),
            port);
  }
  if (status == 200) {
    // The update above may have replaced the record's texts; the INVITE is
    // its first text.
    CSipTransaction* invite = table.Find(transaction_id);
    CSipMessage request;
    sent = false;
    if (invite != nullptr && request.Parse(invite->GetRequestText()) &&
        request.headers != nullptr) {
      // Kept as the INVITE's final answer: a repeated INVITE gets it again
      // until the ACK.
      CSipResponseShaper answer(request, 487);
      sent = SendAnswer(answer, connection, transaction_id);
    }
    if (!sent) {
      CoreLog(config_, 1, u"failed sending 487 response (Cancel) for INVITE to %s:%d",
              host.GetString(), port);
    }
  }
  return sent;
}

// ---- In-dialog checks

int BasicOperator::CheckInDialogRequest() {
  CString key = CSipDialogTable::MakeKey(callId_, toTag_, fromTag_);
  const SIP_METHOD_TYPE method = static_cast<SIP_METHOD_TYPE>(method_);
  bool in_dialog = false;
  {
    CSipDialogTable::ScopedLock hold(dialogs_);
    CSipDialog* dialog = dialogs_.Find(key);
    if (dialog != nullptr) {
      in_dialog = true;
      const int cseq = ToInt(cseqNumber_, -1);
      if (method == SIP_METHOD_ACK || method == SIP_METHOD_CANCEL) {
        if (cseq != dialog->remoteCSeq) {
          CoreLog(config_, 2, u"CSeq # unmatched with dialog.\r\n  Dialog [%s]\r\n MESSAGE : %s",
                  key.GetString(), LoggedText().GetString());
          return -1;
        }
      } else if (cseq <= dialog->remoteCSeq) {
        CoreLog(config_, 2,
                u"CSeq number must be incremented for each new request within a dialog.\r\n"
                u"  Dialog [%s]\r\n MESSAGE : %s",
                key.GetString(), LoggedText().GetString());
        return -1;
      }
    }
  }

  if (method == SIP_METHOD_CANCEL) {
    int status = 0;
    if (config_ != nullptr && config_->IsAutoAction(0x2)) {
      status = 200;
      AnswerCancel(text_, transactionId_, status);
    }
    PostEvent(18, status, in_dialog, in_dialog ? key.GetString() : nullptr, message_.get());
    return -1;
  }
  if (method != SIP_METHOD_ACK) {
    HandleRequest(in_dialog, key);
    return 1;
  }

  int state = 0;
  {
    CSipTransactionTable& table = *transactions_;
    TableLock hold(table);
    CSipTransaction* transaction = table.Find(transactionId_);
    state = transaction == nullptr ? 0 : static_cast<int>(transaction->m_state);
    CSipConnection* connection = transaction == nullptr ? nullptr : transaction->GetConnection();
    transactionState_ = state;
    if (state == TRANSACTION_STATE_CONFIRMED) {
      // Both locks in their order: the transaction's connection stays alive
      // while the dialog takes its use.
      CSipDialogTable::ScopedLock dialog_hold(dialogs_);
      CSipDialog* dialog = dialogs_.Find(key);
      if (dialog == nullptr) {
        if (dialogs_.Create(callId_, toTag_, fromTag_, false, message_.get(), nullptr, nullptr,
                            connection)) {
          // The INVITE, not its ACK, names the caller's Contact and the route
          // set (RFC 3261 12.1.1).
          CSipMessage invite;
          CSipDialog* created = dialogs_.Find(key);
          if (created != nullptr && invite.Parse(transaction->GetRequestText())) {
            created->TakeRouting(invite.headers, false);
          }
          dialogs_.UseNextHop(key, connManager_);
        }
      } else {
        // A re-INVITE refreshes the remote target from its Contact (RFC 3261
        // 12.2.2).
        CSipMessage invite;
        if (invite.Parse(transaction->GetRequestText())) dialog->RefreshTarget(invite.headers);
        CSipConnection* old = dialog->GetConnection();
        // A datagram dialog keeps the way to its next hop (its route set or
        // remote target); a stream dialog moves to the connection of the
        // latest confirmed INVITE.
        const bool keeps_next_hop = connManager_ != nullptr && old != nullptr && old->IsUdp() &&
                                    connection != nullptr && connection->IsUdp();
        const bool replaced = old != connection && !keeps_next_hop;
        if (replaced) dialog->SetConnection(connection);
        dialogs_.UseNextHop(key, connManager_);
        CoreLog(config_, 3, u"Refresh[%c]... DialogTransport=[%p,%d], NewTransport=[%p,%d]",
                replaced ? u'T' : u'F', static_cast<void*>(old),
                old == nullptr ? -1 : old->GetRemotePort(), static_cast<void*>(connection),
                connection == nullptr ? -1 : connection->GetRemotePort());
      }
    } else if (!in_dialog) {
      key.Empty();
    }
  }
  PostEvent(11, state, in_dialog, key.IsEmpty() ? nullptr : key.GetString(), message_.get());
  return 0;
}

// ---- Subscriptions

void BasicOperator::OnSubscriptionExpired(UINT item_id) {
  CSipSubscriptionTable* subscriptions =
      config_ == nullptr ? nullptr : config_->GetSubscriptionTable();
  if (subscriptions == nullptr) return;
  CString key;
  SIP_SUBSCRIPTION_RECORD expired;
  const int left = subscriptions->OnTimerExpired(item_id, key, &expired);
  if (!key.IsEmpty() && expired.side == SubscriptionSide::kNotifier &&
      servedSubscriptionExpiredHandler_) {
    // The handler's NOTIFY ends the dialog with its last subscription.
    servedSubscriptionExpiredHandler_(key, expired.kind, expired.eventId, left < 1);
  }
  if (left < 1 && !key.IsEmpty()) {
    CSipDialogTable::ScopedLock hold(dialogs_);
    dialogs_.Remove(key);
  }
}
