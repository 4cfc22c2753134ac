// Test doubles for the transport: settings that record their log lines, a
// recorder of the texts the dispatch thread hands over, and loopback sockets.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ketrel/agent/sip_config_interface.h"
#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/srv_socket.h"
#include "ketrel/agent/tests/peer_test_support.h"
#include "platform/base/cstring.h"
#include "platform/net/winsock.h"

class BasicOperator;
class CSrvSocket;

namespace ketrel_test {

// Settings with fixed answers; every log line is kept.
class RecordingConfig : public ISipConfig {
 public:
  ~RecordingConfig() = default;

  const WCHAR* GetLocalAddr() override { return local_addr; }
  int GetRecvPort() override { return recv_port; }
  bool IsServerMode() override { return false; }
  CString GetAllow() override { return CString(); }
  bool IsAllowEmpty() override { return true; }
  CString GetContactUri() override { return CString(); }
  bool IsSelfAddress(const WCHAR*) override { return false; }
  void SetMySID(const WCHAR*) override {}
  void SetLoginStatus(bool) override {}
  bool IsLoginEntity(const WCHAR*) override { return false; }
  bool IsCallAccept() override { return true; }
  SIP_TRANSPORT_TYPE GetTransportType() override { return SIP_TRANSPORT_UDP; }
  bool IsListenMode(int bits) override { return (listen_bits & bits) != 0; }
  void WriteLog(int level, const WCHAR* format, ...) override;
  bool IsAutoAction(int) override { return true; }
  SIP_EVENT_TYPE_ROW* FindSupportedEvent(const WCHAR*) override { return nullptr; }
  const WCHAR* GetAllowEvents() override { return u""; }
  int GetSupportedEventCount() override { return 0; }
  int GetOptionTagCount() override { return 0; }
  CString GetSupported() override { return CString(); }
  bool FindOptionTag(const WCHAR*) override { return false; }
  CSipSubscriptionTable* GetSubscriptionTable() override { return nullptr; }
  bool GetAuthChallenge(CString&, SIP_METHOD_TYPE) override { return false; }
  int GetMinSE() override { return -1; }
  bool CanWriteLog(int) override { return true; }

  // Log lines so far, as UTF-8 "<level> <text>".
  std::vector<std::string> Lines();
  bool HasLineContaining(const std::string& part);

  CString local_addr = OwnLoopbackWide();
  int recv_port = 5060;
  int listen_bits = -1;

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

// One text handed to the core.
struct Received {
  std::string text;
  CSipConnection* connection;
  int uses_during_call;
};

// Collects what the dispatch thread delivers; a test waits for a count. Like the
// core's transactions, it keeps one use of each connection a text came on.
class DecodeRecorder {
 public:
  // Records one text; AsDecodeFunc gives it to CSrvSocket::SetDecodeFunc.
  void Decode(CSipConnection* connection, char* text, int length);
  SipDecodeFunc AsDecodeFunc() {
    return [this](CSipConnection* connection, char* text, int length) {
      Decode(connection, text, length);
    };
  }

  // Waits (up to a generous limit that only guards against a hang) until at
  // least `count` texts arrived; false when they did not.
  bool WaitFor(size_t count);
  std::vector<Received> Texts();

  // Releases the uses kept of the connections (one per text received on one).
  // Call before the server socket goes.
  void ReleaseAll();

  // When set, every text received on a connection is answered on it with this
  // text (from the dispatch thread, as the core does).
  std::string reply;

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<Received> texts_;
  std::vector<CSipConnection*> held_;
};

// Loopback helpers on this process's own address unless one is given (sockets
// leave from it too); each fails the test on error.
SOCKET UdpSocket();
bool SendUdp(SOCKET s, int port, const std::string& bytes);
SOCKET TcpConnect(int port, const std::string& address = OwnLoopback());
bool SendTcp(SOCKET s, const std::string& bytes);
// Receives until `count` bytes arrived or the peer closed (with a guard limit).
std::string RecvTcp(SOCKET s, size_t count);
// Waits until the socket has at least `count` bytes waiting (guarded).
bool WaitForWaiting(SOCKET s, int count);
int LocalPort(SOCKET s);
// Starts the server socket bound to `address` ("": every address) on a port the
// system picks (the TCP socket takes the UDP socket's number, which a TCP
// socket elsewhere may hold: a few tries).
bool StartOnFreePort(CSrvSocket& server, const std::string& address = OwnLoopback());
// A listening TCP socket on a free port of `address` (a dotted loopback
// address) with that backlog.
SOCKET TcpListener(int& port, const std::string& address = OwnLoopback(), int backlog = 4);

}  // namespace ketrel_test
