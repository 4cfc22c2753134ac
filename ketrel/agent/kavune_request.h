// The receiving side of the messaging extension: extension texts that the TCP
// connection manager diverts, handled each on a worker thread of the manager's
// worker group.
#pragma once

#include "ketrel/agent/kavune_callbacks.h"
#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CSipTcpConnManager;
class CSipTcpConnection;

namespace kavune {

// Worker results (never sent; the peer sees the connection close).
constexpr int kWorkerReplied = 0;
constexpr int kWorkerParseFailed = -2;
constexpr int kWorkerNoRequestLine = -3;

// The CSipTcpConnManager extension handler (see KavuneMessageHandler). Returns
// false, taking nothing, when the text does not begin with "KAVUNE". Otherwise
// takes the connection's use: decodes the text from UTF-8 into the connection's
// extension text, switches the socket to blocking and starts a worker in the
// manager's worker group; when either fails (the group stopped or at its bound
// included) the failure is logged at level 2 and the use released, which closes
// the connection. The callbacks are read from the manager here, on the
// manager's thread; the worker never touches the manager.
bool doKavuneMessage(CSipTcpConnManager* manager, CSipTcpConnection* connection,
                     const char* text, int length);

// The handler in the shape CSipTcpConnManager::SetKavuneMessageHandler takes.
void KavuneMessageHandlerEntry(CSipTcpConnManager* manager, CSipTcpConnection* connection,
                               const char* text, int length);

// Handles the connection's extension text on the calling thread and releases
// the connection's use at the end in every case. Answers an administrative
// event with one "%d %s" line, a "GIMG" request with the picture the request
// callback names, any other request with the callback's answer document.
// Refused with the 403 document: a request whose From host is an address other
// than the one the connection comes from. Returns one of the worker results.
int KavuneRequestWorker(CSipTcpConnection* connection, KavuneRequestCallback request_callback,
                        AdminEvtHandler admin_handler);

}  // namespace kavune
