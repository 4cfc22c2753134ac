// CSipClient: the SIP library's exported client. One client serves one
// application window: it owns the settings object, the message core and the
// server socket, starts and stops them, offers the settings as setters and
// getters, and builds the requests and responses that the application sends.
#pragma once

#include <vector>

#include "ketrel/agent/sip_event_message.h"
#include "ketrel/agent/sip_event_types.h"
#include "ketrel/agent/sip_transaction.h"
#include "ketrel/agent/sip_transport_type.h"
#include "ketrel/message/sip_message.h"
#include "platform/base/cstring.h"
#include "platform/base/types.h"

class BasicOperator;
class CSdpBody;
class CSipConfig;
class CSipConnection;
class CSipParam;
class CSipResponseShaper;
class CSrvSocket;
class ISipConfig;

// States: stopped (after construction and after SIPSessionDestroy) and running
// (after SIPSessionInitialize; the server socket's dispatch thread exists).
//
// Threads: every operation runs on the caller's thread, normally the
// application's window thread. SIPSessionInitialize, SIPSessionDestroy and the
// destructor must not run at the same time as another operation of the same
// client. The request builders may run on several application threads at once:
// they take the transaction-table lock only around table operations and the
// dialog-table lock only around reading a dialog, never both together. The
// setters write the settings without a lock; the ones that the running threads
// depend on (ports, local address) are refused while the client runs.
//
// Results: the request and response operations return 1 when the request was
// handed to the transport (a client transaction exists) or the response was
// sent, 0 otherwise; each failure writes at most one log line and posts no
// event. Out arguments are written only as each operation says.
class CSipClient {
 public:
  // What differs between the answers to SUBSCRIBE, REFER and PUBLISH (defined
  // with them).
  struct EventResponseKind;

  // `window` receives the events (WM_USER+1); it may be null and be set later
  // with setAppHandle. Creates the settings, the core and the server socket; no
  // thread and no socket exists afterwards.
  explicit CSipClient(HWND window);
  // Stops a running server socket and clears the core's tables (their
  // transactions and dialogs use connections the server socket owns), then
  // deletes the server socket, the core and the settings, in that order.
  virtual ~CSipClient();
  // The library never copies a client; a copy would share the parts it owns.
  CSipClient(const CSipClient&) = delete;
  CSipClient& operator=(const CSipClient&) = delete;

  // --- Virtual operations, in slot order after the destructor ---
  virtual bool isBaseClass() { return true; }
  // The window that receives the events from now on.
  virtual void setAppHandle(HWND window);
  // 1 when the client runs (also when it already ran); 0 when a socket or a
  // thread could not be had, with the thread's last error set.
  virtual int SIPSessionInitialize();
  // 1 when it stopped a running client (timers, sockets, threads, tables and
  // subscriptions cleared; settings kept); 0 when none ran.
  virtual int SIPSessionDestroy();

  // "%d.%d.%d.%d" of the library's file version, made once and kept for the life
  // of the module.
  const WCHAR* getVersion();

  // --- Settings (the effect of each is described with CSipConfig) ---
  int SIPGetRecvPort();
  // False while running (logged at level 2).
  bool SIPSetRecvPort(int port);
  int SIPGetPeerRecvPort();
  // False while running (logged at level 2).
  bool SIPSetPeerRecvPort(int port);
  // When false the core refuses incoming INVITEs. Always 1.
  int SIPSetCallAccept(bool accept);
  const WCHAR* getLocalAddr();
  // False while running. The own SIP identity follows when it equalled the old
  // local address.
  bool setLocalAddr(const WCHAR* address);
  // The local address from which `hint` is reached; false while running.
  bool setLocalAddrByHint(const WCHAR* hint);
  // Level, folder and number of files kept of the library's log file.
  void setLoggingEnv(const WCHAR* folder, int level, int keep_count);
  bool SIPSetExpires(long seconds);
  long SIPGetExpires();
  bool SIPSetRetryAfter(long seconds);
  long SIPGetRetryAfter();
  const WCHAR* SIPGetMySID();
  bool SIPSetMySID(const WCHAR* identity);
  const WCHAR* SIPGetMyDisplayName();
  bool SIPSetMyDisplayName(const WCHAR* name);
  // Only the key "contact-param" (case counts) is known: the value, trimmed and
  // led by ';', is appended to the own Contact (null empties it). Returns the
  // previous text; "" and no change for any other key.
  CString SIPSetExtensionInfo(const WCHAR* key, const WCHAR* value);
  // The Allow text; null empties it.
  void SIPSetAllow(const WCHAR* text);
  // Sets T1 and T2 (ms) of the transaction table only when T1 is above 200.
  void SIPSetRetransmitEnv(int t1_ms, int t2_ms);
  int SIPGetRetransmitT1();
  int SIPGetRetransmitT2();
  bool SIPSetAutoAction(int bits);
  // 0 sends over UDP, any other value over TCP; also the Via and Contact texts.
  bool SIPSetClientTransportType(SIP_TRANSPORT_TYPE type);
  // Logged only: the server socket always listens on UDP and TCP.
  bool SIPSetListenMode(int bits);

  // --- Extra headers, event packages, option tags ---
  // "name: value" is added to every request of `method` (0: every method).
  bool SIPAppendHeader(const WCHAR* name, const WCHAR* value, SIP_METHOD_TYPE method);
  // Null name: removes every line. Else the lines beginning "name: " whose
  // method is `method` (any line when `method` is 0).
  bool SIPClearHeaders(const WCHAR* name, SIP_METHOD_TYPE method);
  // False for event 0, an event outside 1..12, or a free row (1..9) without a
  // name.
  bool SIPAppendSupportedEvent(SIP_EVENT_TYPE event, int min_expires, int max_expires,
                               const WCHAR* name);
  bool SIPClearSupportedEvents();
  // False when the tag is already listed or outside the table. Tag 4 ("timer")
  // also sets Min-SE to `value` (at least 90).
  bool SIPSetSupportedExtension(SIP_OPTION_TAG tag, int value);
  // False when the tag was not listed. Tag 4 sets Min-SE back to -1.
  bool SIPClearSupportedExtension(SIP_OPTION_TAG tag);

  // --- Digest challenge values sent in 401 answers, per method (0: default) ---
  // False when realm or nonce is empty or the method is outside the table.
  bool AUTHSetChallengeValues(SIP_METHOD_TYPE method, const WCHAR* realm, const WCHAR* nonce,
                              const WCHAR* domain, const WCHAR* opaque, const WCHAR* algorithm,
                              const WCHAR* qop);
  void AUTHClearChallengeValues(SIP_METHOD_TYPE method);
  // False when the method's record is not set.
  bool AUTHUpdateNonce(SIP_METHOD_TYPE method, const WCHAR* nonce);
  // The next challenge text taken carries ",stale=TRUE" once.
  void AUTHStale();

  // --- Queries ---
  // Reason phrase of the status-reason table; "UNKNOWN" when not listed.
  static const WCHAR* SIPGetStatusCodeDescription(int code);
  // Method name of the method table; "" outside it.
  static const WCHAR* SIPGetMethodTypeStr(SIP_METHOD_TYPE type);
  // State of a transaction key; 0 when absent.
  TRANSACTION_STATE SIPGetTransactionState(const WCHAR* key);
  // State of the dialog's current client transaction; 0 for an unknown dialog.
  TRANSACTION_STATE SIPGetDialogState(const WCHAR* dialog_key);
  // True for 0 and for 4 and above.
  static bool isEndTransactionState(TRANSACTION_STATE state);
  // Frees an event record posted to the application with the objects it owns.
  // Nothing for null. The event type is not used.
  static void SIPFreeEventMessage(int event_type, SIP_EVENT_MESSAGE* record);

  // --- Requests outside a dialog, and their answers ---
  // INVITE, OPTIONS, REGISTER, INFO or MESSAGE as the record says, to destHost
  // on destPort. `call_id`, when given, receives the Call-ID once sent.
  int SIPSendRequest(CSipParam& param, CString* call_id);
  // REGISTER to the registrar host on the peer receive port, with the client's
  // lasting REGISTER Call-ID and the next REGISTER CSeq. expires below 0: no
  // Expires. contact null: <sip:local:port>; "" : no Contact. 0 without a log
  // while an earlier REGISTER is still pending. `call_id` receives the Call-ID
  // at once when given.
  int SIPRegister(const WCHAR* from_address, const WCHAR* to_address, const WCHAR* dest_host,
                  int expires, const WCHAR* contact, CString* call_id);
  // INVITE to the target; sdp may be null; expires 0 writes no Expires. When
  // the INVITE forks, each 2xx with its own To tag makes its own dialog, is
  // acknowledged on its own and posts its own SIP_EVENT_INVITE_SUCCESS with
  // that dialog's key; ending the ones not wanted is the application's choice.
  int SIPInviteCall(const WCHAR* target, const WCHAR* display_name, const WCHAR* dest_host,
                    CSdpBody* sdp, unsigned long expires, CString* call_id);
  // CANCEL of this side's INVITE `transaction_key` ("<Call-ID>c<CSeq>") after a
  // provisional answer (state 3). No transaction of its own is created.
  int SIPCancelCall(const WCHAR* transaction_key);
  // Answer to a received INVITE (server key "<Call-ID>s<CSeq>", state 2 or 3).
  // content_type, body and session_expires may be null.
  int SIPResponseCall(const WCHAR* transaction_key, int status, const WCHAR* content_type,
                      const WCHAR* body, const WCHAR* session_expires);
  int SIPResponseCall(const WCHAR* transaction_key, int status, const CSdpBody* sdp);
  int SIPRequestOPTIONS(const WCHAR* target, const WCHAR* display_name, const WCHAR* dest_host,
                        CString* call_id);
  // 200 to a received OPTIONS with the SDP (may be null).
  int SIPResponseOPTIONS(const WCHAR* transaction_key, const CSdpBody* sdp);
  // MESSAGE; a null content type writes text/plain. Bodies above 40960 ANSI
  // bytes are refused.
  int SIPSendMessage(const WCHAR* target, const WCHAR* display_name, const WCHAR* dest_host,
                     const WCHAR* content_type, const WCHAR* body, CString* call_id);

  // --- Requests in a dialog (dialog key "<Call-ID><local tag><remote tag>") ---
  // Each is addressed by the dialog's route set (Record-Route of the message
  // that made it; loose or strict routing) and remote target (the peer's
  // latest Contact), and goes to the first route's address, else the remote
  // target's (maddr before host).
  int SIPTerminateCall(const WCHAR* dialog_key);
  // re-INVITE; expires 0 or less writes no Expires. Refused (0, last error
  // ERROR_BUSY) while an INVITE of the dialog, either side's, is in progress.
  int SIPUpdateCall(const WCHAR* dialog_key, const CSdpBody* sdp, int expires);
  // INFO; the body is sent only when both content type and body are given.
  int SIPSendInfo(const WCHAR* dialog_key, const WCHAR* content_type, const WCHAR* body);
  int SIPSendInfo(const WCHAR* dialog_key, const CSdpBody& sdp);
  int SIPResponseInfo(const WCHAR* transaction_key, int status, const WCHAR* content_type,
                      const WCHAR* body);

  // --- Event notification, transfer and re-sends (sip_client_events.cpp) ---
  int SIPSubscribe(const WCHAR* request_uri, const WCHAR* to, SIP_EVENT_TYPE event, int expires,
                   const WCHAR* dest_host, const WCHAR* event_id, const WCHAR* content_type,
                   const WCHAR* body);
  int SIPSubscribe(const WCHAR* dialog_key, SIP_EVENT_TYPE event, int expires,
                   const WCHAR* event_id, const WCHAR* content_type, const WCHAR* body);
  int SIPResponseSUBSCRIBE(const WCHAR* transaction_key, int status, int expires,
                           CString& dialog_key, const WCHAR* contact, const WCHAR* content_type,
                           const WCHAR* body);
  int SIPNotifyEvent(const WCHAR* dialog_key, SIP_EVENT_TYPE event, SIP_EVENT_STATE state,
                     SIP_EVENT_REASON reason, int expires, const WCHAR* event_id,
                     const WCHAR* content_type, const WCHAR* body);
  int SIPRefer(const WCHAR* target, const WCHAR* refer_to, const WCHAR* dest_host,
               const WCHAR* content_type, const WCHAR* body);
  int SIPReferMore(const WCHAR* dialog_key, const WCHAR* refer_to, const WCHAR* content_type,
                   const WCHAR* body);
  int SIPResponseREFER(const WCHAR* transaction_key, int status, CString& dialog_key,
                       const WCHAR* content_type, const WCHAR* body);
  int SIPPublish(const WCHAR* request_uri, const WCHAR* to, SIP_EVENT_TYPE event, int expires,
                 const WCHAR* if_match, const WCHAR* dest_host, const WCHAR* content_type,
                 const WCHAR* body);
  int SIPResponsePUBLISH(const WCHAR* transaction_key, int status, int expires, const WCHAR* etag,
                         const WCHAR* content_type, const WCHAR* body);
  int SIPReTransmitRequest(const WCHAR* transaction_key, const WCHAR* authorization,
                           const WCHAR* proxy_authorization);
  int SIPRedirectRequest(const WCHAR* transaction_key, const WCHAR* request_uri,
                         const WCHAR* dest_host, int dest_port);

  // --- The parts, for the classes built on the client and for tests ---
  bool IsRunning() const;
  BasicOperator* GetCore() const { return m_pCore; }
  CSipConfig* GetSipConfig() const { return m_pConfig; }
  CSrvSocket* GetServerSocket() const { return m_pSrvSocket; }

 protected:
  // A request text on its way to a new client transaction (the shared steps of
  // every request builder: parse, complete, encode, connect, create).
  struct OutgoingRequest {
    const WCHAR* name = u"";  // builder's name in the log texts, e.g. u"SIPRegister()"
    // Format of the parse-error line (%s error text, %s request text); null when
    // the builder goes on without checking the parse.
    const WCHAR* parseErrorFormat = nullptr;
    SIP_METHOD_TYPE method = SIP_METHOD_UNKNOWN;
    CString text;
    CString callId;
    int cseq = 1;
    // Completes the message with CSipRequestBuilder (SetMethod, Finalize).
    bool complete = true;
    // When set, receives callId once the transaction is about to be created
    // (the request parsed and its connection connected).
    CString* callIdOut = nullptr;
    // When set, receives the encoded text once the request has left.
    CString* textOut = nullptr;
    // The request ends its dialog (a NOTIFY ending the last subscription): the
    // dialog is removed before the request leaves, so nothing the peer sends after
    // it finds the dialog.
    bool endsDialog = false;
  };

  // Sends `request` on a new connection to host:port (TCP when the client
  // transport type is not 0, else UDP). 1 when the transaction was created.
  int SendRequestTo(const OutgoingRequest& request, const WCHAR* host, int port);
  // Sends `request` on the connection of the dialog (toward its next hop, see
  // CSipDialogTable::UseNextHop); 0 when the dialog is gone or has no
  // connection. A request with the dialog's Call-ID (not ACK) raises the
  // dialog's local CSeq to its number as it leaves.
  int SendRequestInDialog(const OutgoingRequest& request, const WCHAR* dialog_key);

  // What an in-dialog builder reads of a dialog under the dialog-table lock.
  struct DialogSnapshot {
    CString callId;
    int localCSeq = -1;
    CString remoteTarget;
    std::vector<CString> routeSet;
    CString localParty;
    CString remoteParty;
    CString localTag;
    CString remoteHost;
    int remotePort = 5060;
  };
  // False (out untouched) when the dialog is not in the table. The local CSeq
  // read passes over numbers whose client transaction of the Call-ID is still
  // in the table (another fork's requests). Takes the dialog-table lock, then
  // (after it) the transaction-table lock.
  bool ReadDialog(const WCHAR* dialog_key, DialogSnapshot& out);

  // The lines every request builder opens its text with. Header order in the
  // text is free: the request is parsed and written in the fixed order.
  // Inside a dialog: the request line and the Route lines by the dialog's
  // route set (loose or strict routing); a new Via; From (`from` when given, else the
  // dialog's local party); To (the remote party); Call-ID (request.callId);
  // CSeq (request.cseq and request.method).
  void BeginDialogRequest(OutgoingRequest& request, const DialogSnapshot& dialog,
                          const CString* from = nullptr);
  // Outside a dialog: the request line with `request_uri`, a new Via, From
  // (`from` with a new tag), To, Call-ID (request.callId) and CSeq
  // (request.cseq and request.method).
  void BeginRequest(OutgoingRequest& request, const CString& request_uri, const CString& from,
                    const CString& to);
  // The CSeq number of the next request in a dialog: local CSeq plus one, or 1
  // when the local CSeq is below 1.
  static int NextDialogCSeq(int local_cseq);

  // A server transaction that a response answers, copied under the
  // transaction-table lock.
  struct ServerTransactionSnapshot {
    CString text;         // current text (the received request or the last provisional)
    CString requestText;  // the received request
    CString localTag;     // To tag of this side's earlier answers, empty before one
    CString remoteHost;
    int remotePort = 0;
    SIP_METHOD_TYPE method = SIP_METHOD_UNKNOWN;
    SIP_METHOD_TYPE lastMethod = SIP_METHOD_UNKNOWN;
    TRANSACTION_STATE state = TRANSACTION_STATE_NONE;
    bool client = false;
  };
  // False when the key is absent (out untouched).
  bool ReadTransaction(const WCHAR* transaction_key, ServerTransactionSnapshot& out);
  // Encodes `answer`, sends it on the connection of `transaction_key` and
  // updates that transaction. An answer without To tag gets the tag of the
  // transaction's earlier answers, else a new one. `name` names the builder in
  // the failure texts
  // ("... To %s:%d [Connection Failed]" / "[Send Failed]"). With a
  // `not_allowed_format` (one %s: the key), a transaction that is no longer
  // trying or proceeding when the response is about to leave (answered
  // meanwhile, or gone) gets nothing, and that text is logged at level 2.
  // True when sent.
  bool SendResponse(const WCHAR* name, const WCHAR* transaction_key, CSipResponseShaper& answer,
                    const WCHAR* not_allowed_format = nullptr);
  // A new client connection to host:port by the client transport type; the
  // caller owns it until a transaction or dialog takes a use.
  CSipConnection* NewConnection(const WCHAR* host, int port);
  // The settings as the core reads them.
  ISipConfig* Config() const;

  // SIPNotifyEvent; with `sent_text`, the NOTIFY's text once it left. With
  // `ends_dialog`, a terminating NOTIFY ends the dialog even when the subscription
  // table no longer holds the subscription (it ran out).
  int SendNotify(const WCHAR* dialog_key, SIP_EVENT_TYPE event, SIP_EVENT_STATE state,
                 SIP_EVENT_REASON reason, int expires, const WCHAR* event_id,
                 const WCHAR* content_type, const WCHAR* body, CString* sent_text,
                 bool ends_dialog = false);
  // A subscription this side serves ran out (timer worker): the terminating
  // NOTIFY with reason "timeout" goes out (ending the dialog when `last`) and the
  // application gets event 40 (SIP_EVENT_ERROR) with 408 and the dialog key.
  void EndExpiredSubscription(const CString& dialog_key, int kind, const CString& event_id,
                              bool last);

  // The shared steps of the answers to SUBSCRIBE, REFER and PUBLISH; `dialog_key` is null for
  // PUBLISH, which makes no dialog.
  int RespondToEventRequest(const EventResponseKind& kind, const WCHAR* transaction_key, int status,
                            int expires, CString* dialog_key, const WCHAR* contact,
                            const WCHAR* etag, const WCHAR* content_type, const WCHAR* body);

 private:
  // The answer to a received INVITE (info false) or INFO (info true).
  int RespondTo(const WCHAR* transaction_key, int status, const WCHAR* content_type,
                const WCHAR* body, const WCHAR* session_expires, bool info);

  BasicOperator* m_pCore;    // owned
  CSipConfig* m_pConfig;     // owned
  CSrvSocket* m_pSrvSocket;  // owned
};
