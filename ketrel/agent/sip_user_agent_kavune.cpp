// CSipUserAgent's sending side of the messaging extension: commands to a
// dialog's peer and picture fetches, in the caller's thread or on a worker.
#include <memory>

#include "ketrel/agent/basic_operator.h"
#include "ketrel/agent/kavune_image.h"
#include "ketrel/agent/kavune_request.h"
#include "ketrel/agent/sip_config.h"
#include "ketrel/agent/sip_tcp_conn_manager.h"
#include "ketrel/agent/sip_user_agent.h"
#include "ketrel/agent/srv_socket.h"
#include "ketrel/support/ip_util.h"
#include "ketrel/support/str_ansi.h"
#include "ketrel/support/util.h"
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
};

DWORD AvatarTransferThread(LPVOID parameter) {
  std::unique_ptr<AvatarJob> job(static_cast<AvatarJob*>(parameter));
  int size = 0;
  const int result = kavune::FetchPeerImage(HostOf(job->peer), job->port, job->request, job->path,
                                            size);
  const long file_size = CUtil::FileSize(job->path);
  CXmlDoc document;
  document.createRoot(u"result");
  CXmlNode root;
  if (document.getRootNode(root)) {
    CString number;
    root.setAttribute(u"succ", (result == kavune::kFetchDone || result == kavune::kFetchSkipped) &&
                                       file_size >= 1
                                   ? u"1"
                                   : u"0");
    number.Format(u"%d", result);
    root.setAttribute(u"rcode", number);
    root.setAttribute(u"filename", job->path);
    number.Format(u"%d", static_cast<int>(file_size < 0 ? 0 : file_size));
    root.setAttribute(u"filesize", number);
    root.setAttribute(u"rid", job->requestId);
  }
  if (job->callback != nullptr) job->callback(job->peer, nullptr, u"RIMG", document);
  kavune::EndWorker();
  return 0;
}

}  // namespace

int CSipUserAgent::KVNSendCommand(const WCHAR* dialog_key, const WCHAR* command,
                                  CXmlDoc& document) {
  CSipConfig* config = GetSipConfig();
  if (!IsRunning() || command == nullptr) return 0;
  if (!config->IsLoggedIn()) {
    config->Log(3, u"KVNSendCommand(%s) - current status logoff", command);
  }
  if (dialog_key == nullptr || !GetCore()->IsDialog(dialog_key)) return 0;
  CString name(command);
  name.MakeUpper();
  if (name.IsEmpty()) return 0;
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
  if (!ReadDialog(dialog_key, dialog)) return 0;

  CStrAnsi body_bytes;
  const CString body = document.getXML();
  if (!body.IsEmpty() && !CUtil::EncodeToUTF8(body, body_bytes)) return -2;
  CString header;
  header.Format(u"KAVUNE %s?cmd=%s SIP/2.0\r\n", dialog.remoteTarget.GetString(),
                name.GetString());
  header += config->GetViaLine();
  header += u"Max-Forwards: 70\r\n";
  header.AppendFormat(u"From: %s\r\n", dialog.localParty.GetString());
  header.AppendFormat(u"To: %s\r\n", dialog.remoteParty.GetString());
  header.AppendFormat(u"Call-ID: %s\r\n", dialog.callId.GetString());
  header += u"Content-Type: text/xml\r\n";
  header.AppendFormat(u"Content-Length: %d\r\n\r\n", body_bytes.GetLength());
  CStrAnsi header_bytes;
  if (!CUtil::EncodeToUTF8(header, header_bytes)) return -2;

  SOCKET socket = CIPv6Util::createSocket(0, true, dialog.remoteHost, dialog.remotePort, 0);
  if (socket == INVALID_SOCKET) return -1;
  SendBytes(socket, header_bytes.GetString(), header_bytes.GetLength());
  if (body_bytes.GetLength() > 0) {
    SendBytes(socket, body_bytes.GetString(), body_bytes.GetLength());
  }
  shutdown(socket, SD_SEND);
  CString reply;
  CIPv6Util::ReceiveTextAll(socket, reply, true);
  closesocket(socket);
  document.loadXML(reply);
  return 1;
}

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

int CSipUserAgent::KVNGetPeerImage(const WCHAR* peer, const WCHAR* local_path, int& size,
                                   int port) {
  CSipConfig* config = GetSipConfig();
  if (!IsRunning() || peer == nullptr || local_path == nullptr) return 0;
  if (config->IsSelfAddress(HostOf(peer))) {
    config->Log(3, u"KVNGetPeerImage() - Self Connection !!");
  }
  if (port == -1) port = config->GetPeerRecvPort();
  return kavune::FetchPeerImage(HostOf(peer), port, MakeImageRequest(peer), local_path, size);
}

int CSipUserAgent::KVNRequestAvatar(const WCHAR* peer, const WCHAR* local_path,
                                    CString& request_id, int port) {
  CSipConfig* config = GetSipConfig();
  if (!IsRunning() || peer == nullptr || local_path == nullptr) return 0;
  if (config->IsSelfAddress(HostOf(peer))) {
    config->Log(3, u"KVNRequestAvatar() - Self Connection ?!!");
  }
  if (port == -1) port = config->GetPeerRecvPort();
  auto* job = new AvatarJob{GetServerSocket()->GetManager()->GetKavuneCallback(),
                            MakeImageRequest(peer), CString(peer), port, CString(local_path),
                            request_id};
  kavune::BeginWorker();
  HANDLE thread = CreateThread(nullptr, 0, AvatarTransferThread, job, 0, nullptr);
  if (thread == nullptr) {
    kavune::EndWorker();
    delete job;
    return -1;
  }
  CloseHandle(thread);
  return 1;
}
