// BasicOperator: the SIP library's message core. It decodes every received
// text, refuses malformed or unsupported requests with an automatic answer,
// matches the message to its transaction and dialog, answers retransmissions
// and out-of-state requests itself, and hands what survives to the per-method
// handlers, which keep the dialogs and post one event per message.
//
// Threads: Decode and the handlers run on the dispatch thread only, one message
// at a time; the fields of the current message are used only there. The
// transaction table and the dialog table are shared with the request builders
// (application threads) and the timer worker, always under their locks. Lock
// order, outermost first: transaction-table lock, then dialog-table lock.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ketrel/agent/sip_dialog.h"
#include "ketrel/agent/sip_id_generator.h"
#include "ketrel/agent/sip_transaction_table.h"
#include "ketrel/support/str_ansi.h"
#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CSipConnection;
class CSipHeaderSet;
class CSipMessage;
class CSipResponseShaper;
class CSipTcpConnManager;
class ISipConfig;

class BasicOperator : public ISipTransactionCore {
 public:
  // Creates the transaction table (whose core becomes this object), the dialog
  // table and the id generator. No message until the first decode.
  BasicOperator();
  // Deletes the message, clears both tables.
  ~BasicOperator() override;
  BasicOperator(const BasicOperator&) = delete;
  BasicOperator& operator=(const BasicOperator&) = delete;

  // Wiring, done by the client before the server socket starts. Not owned;
  // each must outlive the core's use of it.
  void SetConfig(ISipConfig* config) { config_ = config; }
  ISipConfig* GetConfig() const { return config_; }
  void SetConnManager(CSipTcpConnManager* manager) { connManager_ = manager; }
  CSipTcpConnManager* GetConnManager() const { return connManager_; }
  // The window that receives WM_USER+1 events.
  void SetEventWindow(HWND window) { eventWindow_ = window; }
  HWND GetEventWindow() const { return eventWindow_; }
  // The connection of the text about to be decoded (null for a UDP datagram);
  // set by the dispatch thread before each Decode. Not owned.
  void SetCurrentConnection(CSipConnection* connection) { connection_ = connection; }
  CSipConnection* GetCurrentConnection() const { return connection_; }
  // The sender of the datagram about to be decoded (port 0: none, or not a
  // datagram); set by the dispatch thread around each Decode. A request too
  // broken to trust its Via is answered there.
  void SetDatagramSource(const std::string& host, int port) {
    datagramHost_ = host;
    datagramPort_ = port;
  }

  // Ends a call this side no longer wants: a 2xx to an INVITE that this side
  // had cancelled made the dialog `dialog_key`, and the 2xx is acknowledged.
  // The handler sends the BYE and returns whether it went out. Called on the
  // dispatch thread with no lock held. Without a handler (or when it fails)
  // the dialog is removed and the application is told by event 30 with 408.
  using UnwantedDialogHandler = std::function<bool(const CString& dialog_key)>;
  void SetUnwantedDialogHandler(UnwantedDialogHandler handler) {
    unwantedDialogHandler_ = std::move(handler);
  }

  // Ends a subscription this side serves whose time ran out (RFC 6665
  // 4.2.2): the handler sends the terminating NOTIFY (reason "timeout") in
  // the dialog and tells the application. Called on the timer worker with no
  // lock held, while the dialog still exists; `last` says it was the dialog's
  // last subscription, whose NOTIFY ends the dialog before it leaves (the core
  // removes the dialog after the handler too). Set before the client starts.
  using ServedSubscriptionExpiredHandler =
      std::function<void(const CString& dialog_key, int kind, const CString& event_id, bool last)>;
  void SetServedSubscriptionExpiredHandler(ServedSubscriptionExpiredHandler handler) {
    servedSubscriptionExpiredHandler_ = std::move(handler);
  }

  CSipTransactionTable& GetTransactionTable() { return *transactions_; }
  CSipDialogTable& GetDialogTable() { return dialogs_; }

  // Decodes one received text (NUL-terminated bytes, UTF-8): parse, validate,
  // match, handle. True when the message matched its transaction and went on
  // to its handler; false when it was dropped or answered here (every such
  // case is logged). Never reads past the terminator. A request without a
  // current connection is answered through the TCP connection manager's one
  // UDP connection to its answer address (top Via, received, rport); without a
  // manager nothing can be answered. Dispatch thread only.
  bool Decode(const char* bytes);
  // The same for `length` received bytes (any bytes, NULs included). A request
  // whose framing or headers fail is answered 400 when its Via, From, To,
  // Call-ID and CSeq were read (never an ACK).
  bool Decode(const char* bytes, size_t length);

  // 16 hex digits of 64 random bits. Any thread.
  CString NewTag() override;
  // Gives an answer other than 100 a To tag when its To has none: the tag the
  // transaction's earlier answers carried (table lock taken), else a new one.
  // Answers within a dialog keep the tag they have.
  void TagAnswer(CSipMessage* response, int code, const WCHAR* transaction_id);
  // "z9hG4bK" and 16 hex digits of 64 random bits: the branch of a new
  // transaction's Via. Any thread.
  CString NewBranch();
  // Deletes every transaction (under the transaction-table lock), then every
  // dialog (under the dialog-table lock).
  void ClearTables();
  // Whether the dialog key is in the dialog table (takes the dialog-table lock).
  bool IsDialog(const WCHAR* key) override;
  // Raises the dialog's local CSeq to a larger decimal number (takes the
  // dialog-table lock); nothing when the dialog is absent.
  void RaiseDialogLocalCSeq(const WCHAR* key, const WCHAR* cseq) override;
  // Whether any of the bits is set in the settings' auto-action bits (false
  // without settings).
  bool IsAutoAction(int bits) override;
  // One line of the transaction layer to the library's log.
  void WriteTransactionLog(int level, const WCHAR* line) override;

  // Steps of Decode, on the current message (dispatch thread):
  // A response passes; a request needs Call-ID, From, To, Via and CSeq (else
  // dropped unanswered), a supported method (else 405 with Allow) and every
  // Require token supported (else 420 with Unsupported). An ACK is never
  // answered: a refused ACK is dropped. False when refused.
  bool ValidateRequest();
  // Matches a request to its server transaction by state; creates or updates
  // it, resends the last answer of a retransmission, or answers 403 / 481;
  // a repeated ACK of a confirmed transaction is absorbed without answer.
  // True when the request goes on. Takes the transaction-table lock.
  bool MatchServerTransaction();
  // Matches a response to its client transaction; false for a stray or late
  // response (an ACK may be resent). Takes the transaction-table lock.
  bool MatchClientTransaction();
  // In-dialog CSeq checks, CANCEL and ACK handling, then HandleRequest.
  // 1 when the request went to HandleRequest, 0 for ACK, -1 when dropped or
  // finished here.
  int CheckInDialogRequest();
  // Per-method work on a matched response: dialogs, CSeq numbers, login state
  // and the event. The status code, or -1 when dropped.
  int HandleResponse();
  // Per-method work on a matched request (not ACK or CANCEL): automatic
  // answers, dialogs, subscriptions and the event. 0; -1 for a refused INVITE;
  // 400, 423 or 489 for an automatic refusal.
  int HandleRequest(bool in_dialog, const WCHAR* dialog_key);

  // Builds the ACK for the final response being decoded to this side's INVITE
  // (transaction of the current transaction id) and sends it: the ACK of a
  // failure on the transaction's connection, the ACK of a 2xx inside the
  // dialog it made (Request-URI and Route by the dialog's route set, on the
  // dialog's connection). The first 2xx ACK confirms the transaction and is
  // stored (a forked answer's ACK is not); the ACK of a failure is stored
  // too (unless a CANCEL of ours is pending), so that a repeated final
  // response gets it again. False when there is no such INVITE transaction or
  // the send failed. Takes the transaction-table lock, then the dialog-table
  // lock.
  bool SendAck(int status);
  // Answers the CANCEL text (its whole wire text, NULs included) with `status` on the INVITE's
  // server transaction `transaction_id` and, for 200, answers the INVITE itself 487. Sets status to
  // 0 and returns false when the transaction is absent or no longer trying or proceeding; otherwise
  // returns whether the last send succeeded. Takes the transaction-table lock. Also called by the
  // user agent's explicit answer.
  bool AnswerCancel(const CString& cancel_text, const WCHAR* transaction_id, int& status);
  // The 200 answer to a received OPTIONS (server transaction in state 2 or 3)
  // with Allow, Supported and Allow-Events from the settings and, when both
  // are given, the content type and body; a To tag is added when the request
  // has none. `request_text` is the request's whole wire text, NULs included.
  // Sets status to 200 when answered (0 when the transaction does not allow
  // it). Returns whether it was sent.
  bool responseOptions(const CString& request_text, const WCHAR* transaction_id, int& status,
                       const WCHAR* content_type, const WCHAR* body);
  // The same from the parsed request (the automatic answer uses the message
  // being decoded; nothing is parsed again).
  bool AnswerOptions(CSipMessage& request, const WCHAR* transaction_id, int& status,
                     const WCHAR* content_type, const WCHAR* body);

  // An INVITE of the dialog still in progress (its transaction trying or
  // proceeding, no final answer yet): this side's, the peer's other than the
  // one with CSeq `except_remote_cseq`, or none (also for an unknown dialog).
  // RFC 3261 14: no INVITE starts in a dialog while another is in progress.
  // Takes the transaction-table and then the dialog-table lock. Any thread.
  enum class InviteInProgress { kNone, kLocal, kRemote };
  InviteInProgress FindInviteInProgress(const WCHAR* dialog_key, int except_remote_cseq = -1);
  // Notes the CSeq number of an INVITE this side (`local`) or the peer sent in
  // the dialog. Takes the dialog-table lock. Any thread.
  void NoteDialogInvite(const WCHAR* dialog_key, bool local, int cseq);

  // Timer worker: a subscription timer fired. Removes the subscription, ends
  // one this side serves through the served-subscription handler and, when it
  // was the last one of its dialog, removes the dialog.
  void OnSubscriptionExpired(UINT item_id) override;

  // Builds the event record from `message` (taking the header objects and the
  // attached body object it keeps out of the message) and posts it to the
  // event window; a record that cannot be posted is freed. Dispatch thread or
  // timer worker. Virtual: a subclass may observe the events instead.
  void PostEvent(int event_type, int status, bool in_dialog, const WCHAR* dialog_key,
                 CSipMessage* message) override;

  // The current message (dispatch thread; valid until the next Decode).
  CSipMessage* GetMessage() const { return message_.get(); }
  bool IsRequest() const { return isRequest_; }
  int GetMethod() const { return method_; }
  const CString& GetTransactionId() const { return transactionId_; }
  const CString& GetDecodedText() const { return text_; }
  const CString& GetToTag() const { return toTag_; }
  const CString& GetFromTag() const { return fromTag_; }
  const CString& GetCSeqNumber() const { return cseqNumber_; }
  const CString& GetCallId() const { return callId_; }
  int GetTransactionState() const { return transactionState_; }

 private:
  // The decoded text and its first line, bounded and escaped for the log: a
  // peer's bytes neither forge log lines nor fill the disk.
  CString LoggedText() const;
  CString LoggedFirstLine() const;
  // Holds the transaction-table lock for a scope.
  using TableLock = CSipTransactionTable::Guard;

  // Answers the current request in place with `code` and its table reason
  // (body cleared; one extra header when `header_name` is given) on the
  // current connection, then logs `drop_format` (one %s: the first line).
  bool RespondError(int code, const WCHAR* header_name, const CString& header_value, int level,
                    const WCHAR* drop_format);
  // Sends the text on `connection`; false without one.
  static bool SendText(CSipConnection* connection, const CString& text);
  // Remote address, port ("%d") and connection of the current transaction.
  // REQUIRES: the transaction-table lock is held.
  void TransactionPeer(CString& address, CString& port, CSipConnection*& connection);
  // A 2xx to this side's INVITE, outside any dialog, after this side sent its
  // CANCEL (the answers crossed): makes the dialog, acknowledges the 2xx and
  // ends the call (RFC 3261 15, 9.1). A re-INVITE's answer is not one: its
  // call goes on. Takes the locks in their order, one after the other.
  void EndCrossedAnswer(int status);
  // Whether the response being decoded carries a To tag other than the one
  // of the ACK stored in `transaction` (a 2xx from another fork).
  bool IsForkedAnswer(const CSipTransaction& transaction);
  // Makes the dialog of the current message on the current transaction's peer
  // and connection, with local_cseq as its local CSeq when not negative; false
  // when the dialog table refuses it. Takes the transaction-table and then the
  // dialog-table lock.
  bool CreateDialogOnTransactionPeer(const CString& local_tag, const CString& remote_tag,
                                     bool client, CSipMessage* message, int local_cseq);
  // The dialog a 2xx to this side's request makes (an INVITE's, a login
  // REGISTER's), pointed at its next hop, whose address is resolved outside
  // every lock before the ACK leaves.
  void CreateClientDialog();
  // The dialog a 2xx to this side's SUBSCRIBE makes (key `key`), pointed at
  // its next hop, with the subscription of the SUBSCRIBE's Event entered in
  // the subscription table for the 2xx's Expires. False when the dialog table
  // refuses it. Takes the locks one after the other.
  bool CreateSubscriberDialog(const CString& key);
  // The 2xx of a re-INVITE of this side refreshes the dialog's remote target
  // from its Contact and points the dialog at its next hop.
  void RefreshDialogTarget(const CString& key);
  // Points the dialog at its next hop (CSipDialogTable::UseNextHop) and
  // resolves that address outside every lock. Takes the dialog-table lock.
  void UseDialogNextHop(const CString& key);
  void HandleRegisterResponse(int status, bool in_dialog, const CString& key);
  int HandleInvite(bool in_dialog, const WCHAR* dialog_key);
  int HandleSubscribeOrPublish(bool in_dialog, const WCHAR* dialog_key);
  int HandleNotify(bool in_dialog, const WCHAR* dialog_key);
  // Sends the answer on `connection` and, with a transaction id, stores it in
  // that transaction (table lock taken). An answer to a request without To tag
  // gets the tag of the transaction's earlier answers, else a new one. With
  // `only_while_answerable` nothing is sent unless that transaction is still
  // trying or proceeding (another thread may have answered it meanwhile).
  // False when nothing was sent.
  bool SendAnswer(CSipResponseShaper& answer, CSipConnection* connection,
                  const WCHAR* transaction_id, bool only_while_answerable = false);
  // SendAnswer of the current request's answer `code` with no body, no Contact
  // when `drop_contact`, on the current connection and transaction.
  bool AnswerCurrent(int code, bool drop_contact);
  // Dialog changes with the current CSeq number, each under the dialog-table lock.
  void RaiseRemoteCSeq(bool in_dialog, const WCHAR* key);
  void RaiseLocalCSeq(const WCHAR* key);
  void RemoveDialog(const WCHAR* key);
  // A login ended: removes the dialog and, for the login entity, clears the
  // logged-in flag and sets the identity back to the local address.
  void EndLogin(const WCHAR* key);

  CSipConnection* connection_ = nullptr;  // current connection, not owned
  std::string datagramHost_;              // dispatch thread
  int datagramPort_ = 0;                  // dispatch thread
  std::unique_ptr<CSipTransactionTable> transactions_;
  CSipDialogTable dialogs_;
  ISipConfig* config_ = nullptr;
  CSipTcpConnManager* connManager_ = nullptr;
  std::unique_ptr<CSipMessage> message_;
  CSipHeaderSet* headers_ = nullptr;  // of message_
  bool isRequest_ = false;
  CString text_;
  int method_ = 0;  // SIP_METHOD_TYPE; a response's CSeq method
  CString toTag_;
  CString fromTag_;
  CString cseqNumber_;
  CString callId_;
  CString transactionId_;
  int transactionState_ = 0;  // TRANSACTION_STATE of the last server-side match
  HWND eventWindow_ = nullptr;
  CSipIdGenerator idGenerator_;
  UnwantedDialogHandler unwantedDialogHandler_;
  ServedSubscriptionExpiredHandler servedSubscriptionExpiredHandler_;
  bool crossedAnswer_ = false;  // dispatch thread: set by MatchClientTransaction
};
