// CSipUserAgent's sending side of the messaging extension: commands to a
// dialog's peer and picture fetches, in the caller's thread or on a worker.
#include <memory>

#include "ketrel/agent/basic_operator.h"
#include "ketrel/agent/kavune_image.h"
#include "ketrel/agent/kavune_request.h"
#include "ketrel/agent/sip_client_text.h"
#include "ketrel/agent/sip_config.h"
#include "ketrel/agent/sip_tcp_conn_manager.h"
#include "ketrel/agent/sip_user_agent.h"
#include "ketrel/agent/srv_socket.h"
#include "ketrel/message/sdp_body.h"
#include "platform/base/time.h"
#include "ketrel/support/ip_util.h"
#include "ketrel/support/util.h"
#include "ketrel/support/wire_text.h"
#include "ketrel/support/xml_doc.h"
#include "ketrel/support/xml_node.h"
#include "platform/base/threads.h"
#include "platform/net/winsock.h"

namespace {

// The host of a peer address "user@host" or "host".
CString HostOf(const WCHAR* peer) {
  CString text(peer != nullptr ? peer : u"");
  int at = text.Find(u'@');
  return at >= 0 ? text.Mid(at + 1) : text;
}

// Loops because send may take only part of the bytes; each pass resumes at the count already sent.
// A length of 0 returns true without a call to send.
bool SendBytes(SOCKET socket, const char* bytes, int length) {
  int sent = 0;
  while (sent < length) {
    int n = send(socket, bytes + sent, length - sent, 0);
    if (n <= 0) return false;
    sent += n;
  }
  return true;
}

// What a picture job's thread needs; owned by the thread.
struct AvatarJob {
  KavuneRequestCallback callback;
  CString request;
  CString peer;
  int port;
  CString path;
  CString requestId;
  uint32_t source;  // the address the connection leaves from
};

// Runs on the worker thread that KVNRequestAvatar starts: fetches the picture, builds a result
// document and hands it to the job's callback on that same thread.
void AvatarTransfer(const AvatarJob* job) {
  int size = 0;
  const int result = kavune::FetchPeerImage(HostOf(job->peer), job->port, job->request, job->path,
                                            size, job->source);
  // The size reported comes from the file on disk, not from the fetch's own count, so a skipped
  // fetch still reports the picture that is already there.
  const long file_size = CUtil::FileSize(job->path);
  CXmlDoc document;
  document.createRoot(u"result");
  CXmlNode root;
  if (document.getRootNode(root)) {
    CString number;
    // Success needs both a done or skipped fetch and a file of at least one byte; a finished fetch
    // that left an empty file gives "0". The plain result code still goes out as rcode.
    root.setAttribute(u"succ", (result == kavune::kFetchDone || result == kavune::kFetchSkipped) &&
                                       file_size >= 1
                                   ? u"1"
                                   : u"0");
    number.Format(u"%d", result);
    root.setAttribute(u"rcode", number);
    root.setAttribute(u"filename", job->path);
    // A negative size is reported as 0, so the receiver of the document sees no negative filesize.
    number.Format(u"%d", static_cast<int>(file_size < 0 ? 0 : file_size));
    root.setAttribute(u"filesize", number);
    root.setAttribute(u"rid", job->requestId);
  }
  // The document is a local of this function and ends with it, after the callback has returned.
  // With no callback set the picture is still fetched, but nobody is told.
  if (job->callback != nullptr) job->callback(job->peer, nullptr, u"RIMG", document);
}

}  // namespace

// Sends one command on a connection of its own and waits in the caller's thread for the reply.
// `document` goes out as the body and is then loaded with the reply, so the caller's content is
// replaced. Returns 0 when refused before connecting, -1 when no connection was made, and 1 after
// the exchange, which does not mean that the peer accepted the command.
int CSipUserAgent::KVNSendCommand(const WCHAR* dialog_key, const WCHAR* command,
                                  CXmlDoc& document) {
  CSipConfig* config = GetSipConfig();
  if (!IsRunning() || command == nullptr) return 0;
  // Being logged off is only logged; the command still goes on.
  if (!config->IsLoggedIn()) {
    config->Log(3, u"KVNSendCommand(%s) - current status logoff", command);
  }
  if (dialog_key == nullptr || !GetCore()->IsDialog(dialog_key)) return 0;
  CString name(command);
  name.MakeUpper();
  if (name.IsEmpty()) return 0;
  // The password is replaced in the caller's document before the body is serialised below, so the
  // order matters: getXML must see the changed text. A password element that is present but empty
  // refuses the command, while a missing one is let through.
  if (name == u"UUI") {
    CXmlNode root;
    if (document.getRootNode(root) && root.hasChild(u"password")) {
      CXmlNode password = root.getChild(u"password");
      const CString text = password.getText();
      if (text.IsEmpty()) return 0;
      password.setText(CUtil::EncryptPasswd(text));
    }
  }
  DialogSnapshot dialog;
  // A second exit after IsDialog, because reading the dialog can fail on its own. The header and
  // the connection below use this snapshot.
  if (!ReadDialog(dialog_key, dialog)) return 0;

  // The body is converted before the header is written, because Content-Length counts bytes on the
  // wire and not the characters of the CString.
  const std::string body_bytes = ketrel::TextToWire(document.getXML());
  CString header;
  header.Format(u"KAVUNE %s?cmd=%s SIP/2.0\r\n", dialog.remoteTarget.GetString(),
                name.GetString());
  header += config->GetViaLine();
  header += u"Max-Forwards: 70\r\n";
  header.AppendFormat(u"From: %s\r\n", dialog.localParty.GetString());
  header.AppendFormat(u"To: %s\r\n", dialog.remoteParty.GetString());
  header.AppendFormat(u"Call-ID: %s\r\n", dialog.callId.GetString());
  header += u"Content-Type: text/xml\r\n";
  header.AppendFormat(u"Content-Length: %d\r\n\r\n", static_cast<int>(body_bytes.size()));
  const std::string header_bytes = ketrel::TextToWire(header);

  SOCKET socket = ketrel::ConnectedSocket(true, GetServerSocket()->GetSourceAddress(), 0,
                                          dialog.remoteHost, dialog.remotePort);
  if (socket == INVALID_SOCKET) return -1;
  SendBytes(socket, header_bytes.data(), static_cast<int>(header_bytes.size()));
  if (!body_bytes.empty()) SendBytes(socket, body_bytes.data(), static_cast<int>(body_bytes.size()));
  // Ends the sending direction only: the peer sees the end of the request, while the reply can
  // still be read from the same socket.
  shutdown(socket, SD_SEND);
  CString reply;
  CIPv6Util::ReceiveTextAll(socket, reply, true);
  closesocket(socket);
  document.loadXML(reply);
  return 1;
}

// Builds the GIMG request as text without sending it, for both the waiting and the worker fetch.
// It needs no dialog: the addresses come from the configuration and each call takes a new Call-ID.
// The empty line after Content-Length: 0 ends the request.
CString CSipUserAgent::MakeImageRequest(const WCHAR* peer) {
  CSipConfig* config = GetSipConfig();
  CString text;
  text.Format(u"KAVUNE %s?cmd=%s SIP/2.0\r\n", config->MakeRequestUri(peer).GetString(), u"GIMG");
  text += config->GetViaLine();
  text += u"Max-Forwards: 70\r\n";
  text.AppendFormat(u"From: %s\r\n", config->GetOwnNameAddr().GetString());
  text.AppendFormat(u"To: %s\r\n", config->MakeNameAddr(peer, nullptr).GetString());
  text.AppendFormat(u"Call-ID: %s\r\n", config->NewCallId().GetString());
  text += u"Content-Length: 0\r\n\r\n";
  return text;
}

// Fetches in the caller's thread and returns only when FetchPeerImage does, with its result code.
// A 0 also comes back when the agent is not running or an argument is null.
int CSipUserAgent::KVNGetPeerImage(const WCHAR* peer, const WCHAR* local_path, int& size,
                                   int port) {
  CSipConfig* config = GetSipConfig();
  if (!IsRunning() || peer == nullptr || local_path == nullptr) return 0;
  if (config->IsSelfAddress(HostOf(peer))) {
    config->Log(3, u"KVNGetPeerImage() - Self Connection !!");
  }
  // Only -1 selects the configured port; other values are passed on as they are.
  if (port == -1) port = config->GetPeerRecvPort();
  return kavune::FetchPeerImage(HostOf(peer), port, MakeImageRequest(peer), local_path, size,
                               GetServerSocket()->GetSourceAddress());
}

// Starts the same fetch on a worker and returns at once: 1 when the job started, -1 when it did
// not, 0 when the call was refused. The outcome arrives later through the callback as "RIMG".
// `request_id` is only read here and comes back as "rid", so that the caller can match answer and
// request.
int CSipUserAgent::KVNRequestAvatar(const WCHAR* peer, const WCHAR* local_path,
                                    CString& request_id, int port) {
  CSipConfig* config = GetSipConfig();
  if (!IsRunning() || peer == nullptr || local_path == nullptr) return 0;
  if (config->IsSelfAddress(HostOf(peer))) {
    config->Log(3, u"KVNRequestAvatar() - Self Connection ?!!");
  }
  if (port == -1) port = config->GetPeerRecvPort();
  // The job holds its own copies of the peer and path, since the caller's pointers need not
  // outlive this call. The lambda's shared_ptr keeps the job alive until the worker is done with
  // it.
  auto job = std::make_shared<AvatarJob>(
      AvatarJob{GetServerSocket()->GetManager()->GetKavuneCallback(), MakeImageRequest(peer),
                CString(peer), port, CString(local_path), request_id,
                GetServerSocket()->GetSourceAddress()});
  // The agent's worker group joins the job before the agent goes.
  if (!GetServerSocket()->GetManager()->Workers().Start([job] { AvatarTransfer(job.get()); })) {
    return -1;
  }
  return 1;
}

// --- MESSAGE and INFO in a dialog's name ------------------------------------------------

namespace {

// Limit in StrLenB units for the text of the "body" element alone; the whole XML must also pass
// kMaxTextBody in the other KVNSendMessage.
constexpr int kMaxChatBody = 20480;

}  // namespace

// Common path of the text, composing and INFO senders. Name, method, Call-ID and CSeq are set
// before BeginDialogRequest; content type and body are then appended to the request's text, so
// this order must stay.
int CSipUserAgent::SendInDialogName(const WCHAR* name, const WCHAR* parse_error_format,
                                    SIP_METHOD_TYPE method, const WCHAR* dialog_key,
                                    const WCHAR* content_type, const CString& body) {
  DialogSnapshot dialog;
  if (!IsRunning() || dialog_key == nullptr || !ReadDialog(dialog_key, dialog)) return 0;
  CSipConfig* config = GetSipConfig();
  OutgoingRequest request;
  request.name = name;
  request.parseErrorFormat = parse_error_format;
  request.method = method;
  // The request speaks in the dialog's name but is no part of it: its own
  // Call-ID, and the dialog's CSeq stays where it is.
  request.callId = config->NewCallId();
  request.cseq = NextDialogCSeq(dialog.localCSeq);
  BeginDialogRequest(request, dialog);
  CString& text = request.text;
  // KVNSendInfo passes null here, and then no Content-Type line is added at this point.
  if (content_type != nullptr) text.AppendFormat(u"Content-Type: %s\r\n", content_type);
  CSipMessage::AppendBody(text, body);
  return SendRequestInDialog(request, dialog_key);
}

// The limit is checked on the StrLenB length, not on the character count. A null body is sent as
// an empty one, and a null content type becomes text/plain.
int CSipUserAgent::KVNSendMessage(const WCHAR* dialog_key, const WCHAR* content_type,
                                  const WCHAR* body) {
  if (!IsRunning()) return 0;
  const CString text(body != nullptr ? body : u"");
  const int length = CUtil::StrLenB(text);
  if (length > kMaxTextBody) {
    GetSipConfig()->Log(3, u"KVNSendMessage(..) Too Large Text Body (%d)", length);
    return 0;
  }
  return SendInDialogName(u"KVNSendMessage",
                          u"KVNSendMessage() Message Parse Error\r\nat \"%s\"\r\n%s",
                          SIP_METHOD_MESSAGE, dialog_key,
                          content_type != nullptr ? content_type : u"text/plain", text);
}

// Checks a "message" document, stamps sender and time into it and sends its XML through the
// overload above. The stamps stay in the caller's document, and 0 comes back if a required part is
// absent.
int CSipUserAgent::KVNSendMessage(const WCHAR* dialog_key, CXmlDoc* document) {
  if (!IsRunning() || dialog_key == nullptr || document == nullptr) return 0;
  DialogSnapshot dialog;
  if (!ReadDialog(dialog_key, dialog)) return 0;
  CXmlNode root;
  if (!document->getRootNode(root) || root.getTagName() != u"message") return 0;
  const CString type = root.getAttribute(u"type");
  const bool chat = type == u"chat";
  // A chat message goes to the dialog's peer and needs no "to"; other types must name one. Font
  // and body are required for both.
  if ((!chat && !root.hasChild(u"to")) || !root.hasChild(u"font") || !root.hasChild(u"body")) {
    return 0;
  }
  if (CUtil::StrLenB(root.getChildText(u"body")) > kMaxChatBody) return 0;
  root.setAttribute(u"from", GetSipConfig()->GetMySID());
  SYSTEMTIME now{};
  GetLocalTime(&now);
  CString stime;
  // %02d is a minimum width, so the year keeps its four digits: 5 March 2024, 09:07:02 local time
  // gives 20240305090702.
  stime.Format(u"%02d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
               now.wMinute, now.wSecond);
  root.setAttribute(u"stime", stime);
  // The request that carries the message has a Call-ID of its own, so the dialog's Call-ID travels
  // inside the XML.
  if (chat) root.setAttribute(u"callid", dialog.callId);
  const CString xml = document->getXML();
  return KVNSendMessage(dialog_key, u"text/xml", xml);
}

// Any nonzero `active` is sent as "active", and a null sender means the own SID.
int CSipUserAgent::KVNIsComposing(const WCHAR* dialog_key, int active, int refresh,
                                  const WCHAR* sender) {
  DialogSnapshot dialog;
  if (!IsRunning() || dialog_key == nullptr || !ReadDialog(dialog_key, dialog)) return 0;
  const WCHAR* from = sender != nullptr ? sender : GetSipConfig()->GetMySID();
  const WCHAR* state = active != 0 ? u"active" : u"idle";
  CString body;
  // A refresh below 5 is left out rather than raised: 4 sends no refresh element, 60 sends
  // <refresh>60</refresh>.
  if (refresh >= 5) {
    body.Format(u"<isComposing from=\"%s\" callid=\"%s\"><status>%s</status><refresh>%d</refresh>"
                u"</isComposing>",
                from, dialog.callId.GetString(), state, refresh);
  } else {
    body.Format(u"<isComposing from=\"%s\" callid=\"%s\"><status>%s</status></isComposing>", from,
                dialog.callId.GetString(), state);
  }
  return SendInDialogName(u"KVNIsComposing",
                          u"KVNIsComposing Message Parse Error\r\nat \"%s\"\r\n%s",
                          SIP_METHOD_MESSAGE, dialog_key, u"application/im-iscomposing+xml", body);
}

int CSipUserAgent::KVNSendInfo(const WCHAR* dialog_key, CSdpBody* sdp) {
  DialogSnapshot dialog;
  if (!IsRunning() || sdp == nullptr || dialog_key == nullptr || !ReadDialog(dialog_key, dialog)) {
    return 0;
  }
  // Written into the caller's body before it is serialised, because the INFO itself goes out under
  // a new Call-ID.
  sdp->setAttribute(u"x-callid", dialog.callId);
  return SendInDialogName(u"KVNSendInfo", u"KVNSendInfo() Message Parse Error\r\nat \"%s\"\r\n%s",
                          SIP_METHOD_INFO, dialog_key, nullptr, sdp->getSdpBodyRawMessage());
}

// Answers a received CANCEL with 200. The transaction must exist and its last method must be
// CANCEL; on either refusal `status` is left untouched.
int CSipUserAgent::SIPResponseCancel(const WCHAR* transaction_key, int& status) {
  if (!IsRunning()) return 0;
  ServerTransactionSnapshot transaction;
  if (transaction_key == nullptr || !ReadTransaction(transaction_key, transaction)) {
    GetSipConfig()->Log(4, u"SIPResponseCancel() not found transaction [%s]",
                        transaction_key != nullptr ? transaction_key : u"");
    return 0;
  }
  if (transaction.lastMethod != SIP_METHOD_CANCEL) {
    GetSipConfig()->Log(2, u"SIPResponseCancel() not allowed in TID [%s]", transaction_key);
    return 0;
  }
  status = 200;
  return GetCore()->AnswerCancel(transaction.text, transaction_key, status) ? 1 : 0;
}
