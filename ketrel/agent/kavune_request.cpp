// The receiving side of the messaging extension: the manager's diversion of
// "KAVUNE" texts, the worker that answers them, and the count of live workers.
#include "ketrel/agent/kavune_request.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "ketrel/agent/kavune_image.h"
#include "ketrel/agent/sip_config_interface.h"
#include "ketrel/agent/sip_tcp_conn_manager.h"
#include "ketrel/agent/sip_tcp_connection.h"
#include "ketrel/agent/worker_group.h"
#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_message.h"
#include "ketrel/message/sip_name_addr.h"
#include "ketrel/message/sip_start_line.h"
#include "ketrel/message/sip_url.h"
#include "ketrel/support/ip_util.h"
#include "ketrel/support/wire_text.h"
#include "ketrel/support/xml_doc.h"
#include "ketrel/support/xml_node.h"
#include "platform/net/socket_control.h"

namespace kavune {

namespace {

// Answers connections whose text begins with "KAVUNE", each on a worker thread. doKavuneMessage
// runs on the caller's thread: it detaches the connection, stores the text in it, makes the socket
// blocking and starts a worker, which runs HandleRequest and then releases the connection.
// HandleRequest chooses between an administrative event, a picture and an XML answer, and writes
// the result to the socket. The connection's use moves with the control: whoever holds it last,
// the worker or the failed start, releases it once.
constexpr char kMethod[] = "KAVUNE";
constexpr WCHAR kAdminEvent[] = u"KAVUNE_ADMIN_EVENT";
// The length of kAdminEvent without its terminating NUL; the two must change together, since both
// the comparison and the start of the XML are computed from it.
constexpr int kAdminEventLength = 18;

// Handles the connection's extension text; the caller releases the use.
int HandleRequest(CSipTcpConnection* connection, KavuneRequestCallback request_callback,
                  AdminEvtHandler admin_handler);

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
  // A missing From header, or one without a URL, gives an empty peer, which the request callback
  // then receives as an empty text.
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
  // The XML begins one character after the event name: index 18 holds a separator that is skipped
  // unread, and the document starts at index 19. The length test keeps that offset inside the
  // text, because a length of 19 puts index 19 on the terminating NUL and a length of 18 never
  // gets to loadXML.
  bool loaded = text.GetLength() > kAdminEventLength &&
                document.loadXML(text.GetString() + kAdminEventLength + 1);
  CXmlNode root;
  CString reply;
  // A missing handler is reported first, so the peer gets 503 even when its document is malformed.
  if (handler == nullptr) {
    reply = u"503 Service Unavailable";
  } else if (loaded && document.isParsed() && document.getRootNode(root)) {
    // The handler works on the document itself and may change it, so the root is fetched again
    // afterwards and the description comes from what the handler left. A status of 200 with the
    // description "OK" gives the line "200 OK".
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
  // Only the first six bytes are compared, so administrative events and longer method names pass
  // here too; HandleRequest tells them apart.
  if (text == nullptr || length < 6 || strncmp(text, kMethod, 6) != 0) return false;
  ISipConfig* config = manager != nullptr ? manager->GetConfig() : nullptr;
  connection->DetachFromManager();
  // Read as every SIP text is: without loss, so that the message parser sees
  // the bytes that arrived (NULs and bytes that are no UTF-8 included).
  connection->ExtensionText() = ketrel::WireToText(text, static_cast<size_t>(length));
  // SendImageFile ends at the first failed send, and on a non-blocking socket a full send buffer
  // is enough to make a send fail.
  CIPv6Util::setBlocking(connection->GetSocket(), true);
  // A peer that stops reading ends the reply instead of holding the worker.
  platform::SetSocketTimeout(connection->GetSocket(), SO_SNDTIMEO, CIPv6Util::kReceiveTimeoutMs);
  // Both callbacks are copied into the worker's closure. A null one is no obstacle to starting:
  // HandleRequest then answers 501, or 503 for an administrative event.
  KavuneRequestCallback request_callback =
      manager != nullptr ? manager->GetKavuneCallback() : nullptr;
  AdminEvtHandler admin_handler = manager != nullptr ? manager->GetAdminEvtHandler() : nullptr;
  CWorkerGroup* workers = manager != nullptr ? &manager->Workers() : nullptr;
  // The worker belongs to the manager's group, which the agent stops (waking a
  // blocked reply by shutting the socket) and joins before the connections go.
  bool started =
      workers != nullptr &&
      workers->Start(
          [workers, connection, request_callback, admin_handler] {
            HandleRequest(connection, request_callback, admin_handler);
            // The wake function uses the connection, so it must be dropped before the release;
            // otherwise stopping the group could shut down a connection that is already gone.
            workers->DropWake();
            connection->Release();
          },
          [connection] { connection->Shutdown(); });
  // When the start fails the closure never runs, so its release has to happen here.
  if (!started) {
    if (config != nullptr) {
      config->Log(2, u"doKavuneMessage: no worker for the request (%d running)",
                  workers != nullptr ? workers->Active() : 0, 0);
    }
    connection->Release();
  }
  // True even when no worker was started: the connection's use is spent either way, and
  // KavuneMessageHandlerEntry releases only on false.
  return true;
}

void KavuneMessageHandlerEntry(CSipTcpConnManager* manager, CSipTcpConnection* connection,
                               const char* text, int length) {
  if (!doKavuneMessage(manager, connection, text, length)) connection->Release();
}

int KavuneRequestWorker(CSipTcpConnection* connection, KavuneRequestCallback request_callback,
                        AdminEvtHandler admin_handler) {
  int result = HandleRequest(connection, request_callback, admin_handler);
  connection->Release();
  return result;
}

namespace {

int HandleRequest(CSipTcpConnection* connection, KavuneRequestCallback request_callback,
                  AdminEvtHandler admin_handler) {
  const SOCKET socket = connection->GetSocket();
  const CString text = connection->ExtensionText();
  int result = kWorkerReplied;
  // The length is tested first because the view reads 18 characters without looking for an end.
  // This comes before the SIP parser, which the event text does not go through.
  if (text.GetLength() >= kAdminEventLength &&
      std::u16string_view(text.GetString(), kAdminEventLength) == std::u16string_view(kAdminEvent)) {
    return HandleAdminEvent(socket, text, admin_handler);
  }

  CSipMessage message;
  if (!message.Parse(text) || message.headers == nullptr) return kWorkerParseFailed;
  if (message.requestLine == nullptr) return kWorkerNoRequestLine;
  CSipHeaderSet* headers = message.headers;
  // The key is the Call-ID, the To tag and the From tag joined without separators: "a1", "t2" and
  // "f3" give "a1t2f3". A missing header adds nothing.
  CString dialog_key = headers->callId;
  if (headers->to != nullptr) dialog_key += headers->to->tag;
  if (headers->from != nullptr) dialog_key += headers->from->tag;
  CString command;
  message.requestLine->GetOtherParam(u"cmd", command);

  CString reply;
  bool send_image = false;
  // The method is compared whole here, so a text beginning "KAVUNEX" that was let in by its prefix
  // ends with 501.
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
      // The request's body is not read for "GIMG". The callback gets a new document holding just
      // the root and its cmd attribute, and answers by putting a "filename" child under that root.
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
        // The callback turns the request's document into the answer in place; the same object is
        // serialized afterwards.
        request_callback(peer.GetString(), dialog_key.GetString(), command.GetString(),
                         document);
        reply = document.getXML();
      }
    }
  }
  if (send_image) {
    // Here the reply holds a file path, not a text to send. The outcome of the transfer does not
    // change the worker's result.
    SendImageFile(socket, reply.GetString());
  } else {
    Reply(socket, reply, true);
  }
  return result;
}

}  // namespace

}  // namespace kavune
