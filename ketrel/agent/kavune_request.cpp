// The receiving side of the messaging extension: the manager's diversion of
// "KAVUNE" texts, the worker that answers them, and the count of live workers.
#include "ketrel/agent/kavune_request.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "ketrel/agent/kavune_image.h"
#include "ketrel/agent/sip_config_interface.h"
#include "ketrel/agent/sip_tcp_conn_manager.h"
#include "ketrel/agent/sip_tcp_connection.h"
#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_message.h"
#include "ketrel/message/sip_name_addr.h"
#include "ketrel/message/sip_start_line.h"
#include "ketrel/message/sip_url.h"
#include "ketrel/support/ip_util.h"
#include "ketrel/support/util.h"
#include "ketrel/support/xml_doc.h"
#include "ketrel/support/xml_node.h"
#include "platform/base/threads.h"
#include "platform/net/socket_control.h"

namespace kavune {

namespace {

constexpr char kMethod[] = "KAVUNE";
constexpr WCHAR kAdminEvent[] = u"KAVUNE_ADMIN_EVENT";
constexpr int kAdminEventLength = 18;

std::mutex g_workers_lock;
std::condition_variable g_workers_done;
int g_workers = 0;

struct WorkerJob {
  CSipTcpConnection* connection;
  KavuneRequestCallback request_callback;
  AdminEvtHandler admin_handler;
};

DWORD WorkerEntry(LPVOID parameter) {
  std::unique_ptr<WorkerJob> job(static_cast<WorkerJob*>(parameter));
  KavuneRequestWorker(job->connection, job->request_callback, job->admin_handler);
  EndWorker();
  return 0;
}

CString ResultDocument(const CString& command, int code, const WCHAR* description) {
  CString text;
  text.Format(u"<?xml version=\"1.0\"?><result cmd=\"%s\"><rcode>%d</rcode><rdesc>%s</rdesc>"
              u"</result>",
              command.GetString(), code, description);
  return text;
}

void Reply(SOCKET socket, CString text, bool utf8) {
  CIPv6Util::SendTextAll(socket, text, utf8);
}

// "user@host" of a name-address, or the host alone without a user.
CString PeerOf(const SipNameAddr* address) {
  CString peer;
  if (address == nullptr || address->url == nullptr) return peer;
  CString user = address->url->GetUser();
  if (!user.IsEmpty()) {
    peer = user;
    peer += u"@";
  }
  peer += address->url->GetHost();
  return peer;
}

int HandleAdminEvent(SOCKET socket, const CString& text, AdminEvtHandler handler) {
  CXmlDoc document;
  bool loaded = text.GetLength() > kAdminEventLength &&
                document.loadXML(text.GetString() + kAdminEventLength + 1);
  CXmlNode root;
  CString reply;
  if (handler == nullptr) {
    reply = u"503 Service Unavailable";
  } else if (loaded && document.isParsed() && document.getRootNode(root)) {
    int status = handler(document);
    CXmlNode handled_root;
    CString description;
    if (document.getRootNode(handled_root)) description = handled_root.getChildText(u"desc");
    reply.Format(u"%d %s", status, description.GetString());
  } else {
    reply = u"400 Bad Request";
  }
  Reply(socket, reply, false);
  return kWorkerReplied;
}

}  // namespace

bool doKavuneMessage(CSipTcpConnManager* manager, CSipTcpConnection* connection,
                     const char* text, int length) {
  if (text == nullptr || length < 6 || strncmp(text, kMethod, 6) != 0) return false;
  ISipConfig* config = manager != nullptr ? manager->GetConfig() : nullptr;
  connection->DetachFromManager();
  // The text may carry bytes after a NUL; the decoder reads up to the first.
  std::string bytes(text, static_cast<size_t>(length));
  if (!CUtil::DecodeFromUTF8(bytes.c_str(), connection->ExtensionText())) {
    if (config != nullptr) {
      config->Log(2, u"doKavuneMessage: DecodeFromUTF8 Failed [%s]",
                  CIPv6Util::getLastErrorMessage());
    }
    connection->Release();
    return true;
  }
  CIPv6Util::setBlocking(connection->GetSocket(), true);
  // A peer that stops reading ends the reply instead of holding the worker.
  platform::SetSocketTimeout(connection->GetSocket(), SO_SNDTIMEO, CIPv6Util::kReceiveTimeoutMs);
  auto* job = new WorkerJob{connection, manager != nullptr ? manager->GetKavuneCallback() : nullptr,
                            manager != nullptr ? manager->GetAdminEvtHandler() : nullptr};
  BeginWorker();
  HANDLE thread = CreateThread(nullptr, 0, WorkerEntry, job, 0, nullptr);
  if (thread == nullptr) {
    EndWorker();
    delete job;
    if (config != nullptr) {
      config->Log(2, u"doKavuneMessage: create worker thread error [%s]",
                  CIPv6Util::getLastErrorMessage());
    }
    connection->Release();
    return true;
  }
  CloseHandle(thread);
  return true;
}

void KavuneMessageHandlerEntry(CSipTcpConnManager* manager, CSipTcpConnection* connection,
                               const char* text, int length) {
  if (!doKavuneMessage(manager, connection, text, length)) connection->Release();
}

int KavuneRequestWorker(CSipTcpConnection* connection, KavuneRequestCallback request_callback,
                        AdminEvtHandler admin_handler) {
  const SOCKET socket = connection->GetSocket();
  const CString text = connection->ExtensionText();
  int result = kWorkerReplied;
  if (text.GetLength() >= kAdminEventLength &&
      std::u16string_view(text.GetString(), kAdminEventLength) == std::u16string_view(kAdminEvent)) {
    result = HandleAdminEvent(socket, text, admin_handler);
    connection->Release();
    return result;
  }

  CSipMessage message;
  if (!message.Parse(text) || message.headers == nullptr) {
    connection->Release();
    return kWorkerParseFailed;
  }
  if (message.requestLine == nullptr) {
    connection->Release();
    return kWorkerNoRequestLine;
  }
  CSipHeaderSet* headers = message.headers;
  CString dialog_key = headers->callId;
  if (headers->to != nullptr) dialog_key += headers->to->tag;
  if (headers->from != nullptr) dialog_key += headers->from->tag;
  CString command;
  message.requestLine->GetOtherParam(u"cmd", command);

  CString reply;
  bool send_image = false;
  if (message.requestLine->method != u"KAVUNE" || request_callback == nullptr) {
    reply = ResultDocument(command, 501, u"Not Implemented");
  } else {
    const CString peer = PeerOf(headers->from);
    const CString from_host =
        headers->from != nullptr && headers->from->url != nullptr ? headers->from->url->GetHost()
                                                                   : CString();
    // A request that names another address as its sender than the one it comes
    // from speaks for a peer it is not.
    if (CIPv6Util::IsIPAddr(from_host.GetString()) &&
        from_host != connection->GetRemoteAddress()) {
      reply = ResultDocument(command, 403, u"Forbidden");
    } else if (command == u"GIMG") {
      CXmlDoc document;
      document.createRoot(u"result");
      CXmlNode root;
      if (document.getRootNode(root)) root.setAttribute(u"cmd", u"GIMG");
      request_callback(peer.GetString(), dialog_key.GetString(), command.GetString(), document);
      CXmlNode answered;
      if (document.getRootNode(answered)) reply = answered.getChildText(u"filename");
      send_image = true;
    } else {
      CXmlDoc document;
      if (!document.loadXML(message.body.GetString()) || !document.isParsed()) {
        reply = ResultDocument(command, 400, u"Bad Request");
      } else {
        request_callback(peer.GetString(), dialog_key.GetString(), command.GetString(),
                         document);
        reply = document.getXML();
      }
    }
  }
  if (send_image) {
    SendImageFile(socket, reply.GetString());
  } else {
    Reply(socket, reply, true);
  }
  connection->Release();
  return result;
}

void BeginWorker() {
  std::lock_guard<std::mutex> guard(g_workers_lock);
  ++g_workers;
}

void EndWorker() {
  std::lock_guard<std::mutex> guard(g_workers_lock);
  --g_workers;
  g_workers_done.notify_all();
}

int ActiveWorkers() {
  std::lock_guard<std::mutex> guard(g_workers_lock);
  return g_workers;
}

bool WaitForWorkers(DWORD timeout_ms) {
  std::unique_lock<std::mutex> lock(g_workers_lock);
  return g_workers_done.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                 [] { return g_workers == 0; });
}

}  // namespace kavune
