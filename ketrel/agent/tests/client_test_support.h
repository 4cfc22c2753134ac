// Test helpers for the client: free ports on the own loopback address, a raw UDP peer written in
// the test, an application window that collects the posted events, a sipp
// process run beside the test, and the library's log file.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ketrel/agent/sip_event_message.h"
#include "ketrel/agent/tests/peer_test_support.h"
#include "platform/base/cstring.h"
#include "platform/base/time.h"
#include "platform/base/types.h"

class CSipClient;

namespace client_test {

using ketrel_test::FreePort;
using ketrel_test::OwnLoopback;
using ketrel_test::OwnLoopbackWide;
using ketrel_test::Sipp;
using ketrel_test::SippInstalled;

// UTF-8 of a wide text and back.
std::string Narrow(const CString& text);
CString Wide(const std::string& text);

// The first line of a message text.
std::string FirstLine(const std::string& text);
// The value of the first header line `name` (exact, before the colon), "" when
// absent.
std::string HeaderValue(const std::string& text, const std::string& name);

// The test's clock (platform::ManualClock, kWaitForAdvance) for every worker of
// a client started after Install, and the stop of that client while the clock
// moves (its timer worker waits for the clock). Without Install, Stop just
// stops. The real clock comes back when this goes.
class ClientClock {
 public:
  ClientClock() = default;
  ~ClientClock();
  ClientClock(const ClientClock&) = delete;
  ClientClock& operator=(const ClientClock&) = delete;

  void Install();
  platform::ManualClock* get() { return clock_.get(); }
  // Moves the clock on by `ms` in steps of 100 ms the workers follow.
  void Advance(DWORD ms);
  // Ends the client's session and destroys the client.
  void Stop(std::unique_ptr<CSipClient>& client);

 private:
  std::unique_ptr<platform::ManualClock> clock_;
};

// A UDP socket bound to a free port of `address` that plays a peer.
class RawUdpPeer {
 public:
  explicit RawUdpPeer(const std::string& address = ketrel_test::OwnLoopback());
  ~RawUdpPeer();
  RawUdpPeer(const RawUdpPeer&) = delete;
  RawUdpPeer& operator=(const RawUdpPeer&) = delete;

  int port() const { return port_; }
  // The next datagram, or "" when none comes within the guard limit (a few
  // seconds; only against a hang). Remembers the sender for Reply.
  std::string Receive();
  // True when no datagram is waiting now (nothing arrived, nothing queued).
  bool NothingWaiting();
  // Sends `text` (LF line ends become CRLF) to the last sender's address and port.
  bool Reply(const std::string& text);
  // Sends `text` to OwnLoopback():port.
  bool SendTo(int port, const std::string& text);

 private:
  bool SendTo(const sockaddr_in& address, const std::string& text);

  int socket_ = -1;
  int port_ = 0;
  sockaddr_in last_sender_{};
};

// A TCP listener on a free loopback port that plays a peer: it accepts every
// connection made to it and reads whole messages (header block and
// Content-Length body) from any of them.
class RawTcpPeer {
 public:
  // Listens on `address` (a dotted loopback address).
  explicit RawTcpPeer(const std::string& address = ketrel_test::OwnLoopback());
  ~RawTcpPeer();  // closes the listener and every accepted connection
  RawTcpPeer(const RawTcpPeer&) = delete;
  RawTcpPeer& operator=(const RawTcpPeer&) = delete;

  int port() const { return port_; }
  // The next whole message from any connection, accepting those that come
  // meanwhile; "" when none comes within the guard limit (a few seconds; only
  // against a hang). `connection` (when given) gets the index of the
  // connection it came on, in the order they were accepted.
  std::string Receive(int* connection = nullptr);
  // Sends `text` (LF line ends become CRLF) on the connection of that index.
  bool Send(int connection, const std::string& text);
  // Opens a connection to OwnLoopback():port, read like the accepted ones; its
  // index, -1 when it cannot connect.
  int Connect(int port);
  // Connections accepted so far.
  int Accepted() const { return static_cast<int>(connections_.size()); }
  // True when no connection waits to be accepted and no byte is waiting or
  // buffered on an accepted one, after `wait_ms`.
  bool NothingWaiting(int wait_ms);

 private:
  // Takes a whole message buffered on a connection; "" when none is.
  std::string TakeBuffered(int* connection);

  int listener_ = -1;
  int port_ = 0;
  std::vector<int> connections_;
  std::vector<std::string> buffers_;
};

// A UDP relay on a free port of `address` standing as a proxy between the
// client and a peer, both on that address: datagrams from the peer's port go
// on to the client's port, every other datagram to the peer's port. It can
// lose datagrams on purpose: the first one from the client whose text starts
// with `lose_from_client` and the first one from the peer whose text starts
// with `lose_from_peer` (none when empty). Its thread starts with the relay
// and is stopped and joined by the destructor.
class UdpRelay {
 public:
  UdpRelay(const std::string& address, int client_port, int peer_port,
           const std::string& lose_from_client = "", const std::string& lose_from_peer = "");
  ~UdpRelay();
  UdpRelay(const UdpRelay&) = delete;
  UdpRelay& operator=(const UdpRelay&) = delete;

  int port() const { return port_; }
  // Every datagram relayed from the client so far, in arrival order.
  std::vector<std::string> FromClient();
  // Every datagram from the client and from the peer so far, lost ones
  // included, in arrival order.
  std::vector<std::string> FromClientAll();
  std::vector<std::string> FromPeerAll();

 private:
  void Run();
  // Whether the datagram is the one to lose in its direction (at most once).
  bool Lose(const std::string& text, std::string& lose_next);

  int socket_ = -1;
  int port_ = 0;
  std::string address_;
  const int client_port_;
  const int peer_port_;
  std::string lose_from_client_;  // used by the relay's thread only
  std::string lose_from_peer_;    // used by the relay's thread only
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::string> from_client_;
  std::vector<std::string> from_client_all_;
  std::vector<std::string> from_peer_all_;
  std::thread thread_;
};

// A window on the test's thread that the client posts its events to.
class EventWindow {
 public:
  EventWindow();
  ~EventWindow();  // frees the records not taken
  EventWindow(const EventWindow&) = delete;
  EventWindow& operator=(const EventWindow&) = delete;

  HWND handle() const { return window_; }
  // Pumps the window's messages until an event of `type` arrived (guard limit
  // against a hang); the record is the caller's (free with SIPFreeEventMessage),
  // null when none came. Events of other types are kept in arrival order.
  SIP_EVENT_MESSAGE* WaitFor(int type);
  // The types of every event seen so far, in arrival order.
  const std::vector<int>& Seen() const { return seen_; }
  // Takes whatever is posted now without waiting.
  void Pump();

 private:
  HWND window_ = nullptr;
  std::deque<std::pair<int, SIP_EVENT_MESSAGE*>> kept_;
  std::vector<int> seen_;
};

// The path of a scenario file in tests/sipp.
std::string Scenario(const std::string& name);

// The common sipp arguments: remote address:remote_port, scenario, transport
// ("u1" or "t1"), one call, local address:local_port, a time-out that ends a
// stuck run.
std::vector<std::string> SippArguments(const std::string& scenario, const std::string& address,
                                       int remote_port, const std::string& transport,
                                       int local_port);

// Every line of the library's log files in `folder` (a host path), joined.
std::string ReadLogs(const std::string& folder);

}  // namespace client_test
