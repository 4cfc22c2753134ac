// CSipUserAgent: the client of the messaging extension. A CSipClient that logs
// in with an XML login body, keeps the login as a dialog, publishes presence in
// it, can answer REGISTER itself (server mode) and takes extension requests.
#pragma once

#include "ketrel/agent/kavune_callbacks.h"
#include "ketrel/agent/sip_client.h"

class CFileLogger;
class CXmlDoc;

// Threads: as CSipClient. The request callback and the admin handler are called
// on the extension's worker threads (see kavune_request.h), several at once.
class CSipUserAgent : public CSipClient {
 public:
  enum KAVUNE_IM_STATUS : unsigned char {
    IM_UNKNOWN = 0,
    IM_OFFLINE = 1,
    IM_ONLINE = 2,
    IM_AWAY = 3,
    IM_CONF = 4,
    IM_LUNCH = 5,
    IM_BUSY = 6,
    IM_AOFFLINE = 7,
    IM_DND = 8,
  };
  enum KAVUNE_TEL_STATUS : unsigned char {
    TEL_IDLE = 0,
    TEL_OFFERING = 1,
    TEL_DIALTONE = 2,
    TEL_RINGBACK = 3,
    TEL_BUSY = 4,
    TEL_CONF = 5,
    TEL_HOLD = 6,
    TEL_DISCONN = 7,
    TEL_UNKNOWN = 8,
    TEL_DND = 9,
    TEL_OUT = 10,
  };
  static constexpr int kImStatusCount = 9;
  static constexpr int kTelStatusCount = 11;
  // Names by status value.
  static const WCHAR* const IM_STATUS[kImStatusCount];
  static const WCHAR* const TEL_STATE[kTelStatusCount];

  // Builds the client for `window` and hands `callback` (may be null) and the
  // extension's text handler to the TCP connection manager.
  CSipUserAgent(HWND window, KavuneRequestCallback callback);
  // Waits for running extension workers (they use connections the manager
  // owns), then destroys the client.
  ~CSipUserAgent() override;

  bool isBaseClass() override { return false; }
  // Lets the extension's worker group take work again, then starts the client.
  int SIPSessionInitialize() override;
  // Stops the extension's worker group (refusing new work, waking and joining
  // the running workers: they hold connections and callbacks that stopping
  // lets go) before the client stops.
  int SIPSessionDestroy() override;

  void setAdminEvtHandler(AdminEvtHandler handler);
  CFileLogger* getFileLogger();
  // On for exactly 1, off for any other value.
  void setServerMode(int mode);
  int isServerMode() const;
  // In server mode only: deletes the dialog.
  void deleteDialog(const WCHAR* dialog_key);

  // "unknown" for 9 and above.
  static const WCHAR* getIMStatusStr(unsigned char status);
  // Entry 8 ("unknown") for 11 and above.
  static const WCHAR* getTelStatusStr(unsigned char status);
  // Exact names (case counts) 1..8; anything else, null included, gives 0.
  static KAVUNE_IM_STATUS getIMStatus(const WCHAR* name);
  // Exact names 0..10; anything else, null included, gives 8.
  static KAVUNE_TEL_STATUS getTelStatus(const WCHAR* name);

  // The login body: "<?xml version=\"1.0\"?><login entity=\"E\"" then
  // " password=\"P\" " (P the scrambled password) then
  // " client=\"C\" device=\"D\" />", joined as they stand.
  static CString MakeLoginBody(const WCHAR* entity, const WCHAR* password, const WCHAR* client,
                               const WCHAR* device);
  // The presence body for pres:<entity> with an <im> or a <tel> status.
  static CString MakePresenceBody(const WCHAR* entity, unsigned char status, bool im);

  // The login REGISTER to the registrar. 0 without a log while not running,
  // logged in, a login is in progress, or any text is null. `call_id`
  // receives the new Call-ID when given.
  int SIPLogin(const WCHAR* entity, const WCHAR* password, const WCHAR* client,
               const WCHAR* device, const WCHAR* registrar, CString* call_id);
  // Forgets the login without sending anything. Always 1.
  int SIPClearLoginStatus(const WCHAR* dialog_key);
  // REGISTER with "Contact: *;expires=0" in the login dialog; 0 unless running,
  // logged in or in server mode, and the dialog exists.
  int SIPLogout(const WCHAR* dialog_key);
  // REGISTER with a presence body in the login dialog; refusals as SIPLogout.
  // A null entity is the own SIP identity.
  int SIPUpdatePresence(const WCHAR* dialog_key, unsigned char status, bool im,
                        const WCHAR* entity);
  // NOTIFY with an XML body and no Event in the dialog; the dialog's local
  // CSeq is raised to the number before the one sent.
  int SIPNotifyCriticalEvent(const WCHAR* dialog_key, const WCHAR* xml);

  // --- Messaging extension (sip_user_agent_kavune.cpp) ---
  // Sends `command` with the document to the dialog's peer over a fresh TCP
  // connection and replaces the document by the reply. 1 done, 0 refused (not
  // running, no dialog, empty command, "UUI" with an empty password), -1 no
  // connection, -2 the request cannot be encoded.
  int KVNSendCommand(const WCHAR* dialog_key, const WCHAR* command, CXmlDoc& document);
  // Fetches the peer's picture into `local_path` (see kavune::FetchPeerImage
  // for the results); 0 when not running. `port` -1 is the peer receive port.
  int KVNGetPeerImage(const WCHAR* peer, const WCHAR* local_path, int& size, int port);
  // The same on a worker thread that reports to the request callback as "RIMG"
  // with a result document. 1 started, -1 not started, 0 not running.
  int KVNRequestAvatar(const WCHAR* peer, const WCHAR* local_path, CString& request_id, int port);

  // MESSAGE in the dialog's name (new Call-ID, next CSeq, the dialog's CSeq
  // unchanged). Bodies above 40960 ANSI bytes are refused.
  int KVNSendMessage(const WCHAR* dialog_key, const WCHAR* content_type, const WCHAR* body);
  // A chat document ("message" root, "font" and "body" children, "to" unless
  // the type is "chat", body text at most 20480 ANSI bytes) stamped with
  // "from", "stime" and for chat "callid", sent as text/xml.
  int KVNSendMessage(const WCHAR* dialog_key, CXmlDoc* document);
  // The is-composing MESSAGE; the sender defaults to the own SIP identity.
  int KVNIsComposing(const WCHAR* dialog_key, int active, int refresh, const WCHAR* sender);
  // INFO about the dialog: the SDP with "x-callid" set to the dialog's Call-ID.
  int KVNSendInfo(const WCHAR* dialog_key, CSdpBody* sdp);

  // Server mode's answer to a received REGISTER (server transaction in state 2
  // or 3). A 200 with a "/login" document to a REGISTER without To tag makes
  // the login dialog; an "offline" presence document ends it; otherwise the
  // dialog's remote CSeq is raised. `dialog_key` receives the dialog's key when
  // sent. 1 when sent.
  int SIPResponseREGISTER(const WCHAR* transaction_key, int status, const WCHAR* contact,
                          CXmlDoc* document, CString& dialog_key);

  // Self test: an empty event record made and freed, a sample Contact list
  // parsed and walked, and a sample INVITE sent to this side's own receive
  // port from that port, so that the receive path takes it as an incoming
  // call. Does nothing when the client does not run.
  void SIPInternalTest();

  // The core's CANCEL answer for a server transaction whose last request is a
  // CANCEL; `status` 200 in, 0 out when the INVITE was no longer pending.
  int SIPResponseCancel(const WCHAR* transaction_key, int& status);

 private:
  // The request of KVNSendMessage, KVNIsComposing and KVNSendInfo.
  int SendInDialogName(const WCHAR* name, const WCHAR* parse_error_format, SIP_METHOD_TYPE method,
                       const WCHAR* dialog_key, const WCHAR* content_type, const CString& body);
  // The GIMG request text for `peer`.
  CString MakeImageRequest(const WCHAR* peer);

  // The in-dialog REGISTER of logout and presence.
  int SendDialogRegister(const WCHAR* name, const WCHAR* dialog_key, const CString& tail);
};
