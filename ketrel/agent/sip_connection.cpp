// CSipConnection (counted uses, idleness, registration) and CSipUdpConnection.
#include "ketrel/agent/sip_connection.h"

#include <climits>
#include <cstring>
#include <string>

#include "ketrel/agent/sip_config_interface.h"
#include "ketrel/agent/sip_tcp_conn_manager.h"
#include "ketrel/agent/srv_socket.h"
#include "ketrel/message/sip_message.h"
#include "ketrel/support/convert.h"
#include "ketrel/support/ip_util.h"
#include "ketrel/support/wire_text.h"
#include "platform/base/errors.h"
#include "platform/base/time.h"
#include "platform/net/resolver.h"
#include "platform/net/winsock.h"

// Implements counted connections that close on their last release, plus a UDP form that turns text
// into wire bytes and sends them as datagrams. A connection may be registered with the manager, is
// then shared through AddUse and Release, and counts as idle only once it has no use, no socket
// and an old enough release tick. The CString form of Send joins text and body into one buffer and
// hands it to the virtual Send with a null text. The UDP Send tries the manager's server socket
// first and falls back to a socket of its own; calling Connect beforehand spares the sends a name
// lookup.
CSipConnection::CSipConnection(SIP_TRANSPORT_TYPE type, CSipTcpConnManager* manager,
                               const WCHAR* remote_address, int remote_port)
    : type_(type),
      manager_(manager),
      remote_address_(remote_address),
      remote_port_(remote_port),
      local_port_(0) {}

CSipConnection::~CSipConnection() = default;

bool CSipConnection::Connect() { return true; }

bool CSipConnection::IsReadable() { return false; }

bool CSipConnection::FlushOne() { return false; }

int CSipConnection::LastError() { return 0; }

void CSipConnection::Close() {}

bool CSipConnection::Register() {
  if (manager_ != nullptr) manager_->Register(this);
  return true;
}

void CSipConnection::AddUse() {
  ScopedManagerLock lock(manager_);
  use_count_.fetch_add(1);
}

void CSipConnection::Release() {
  // The manager's lock keeps the sweep from judging this connection between the
  // count falling and the socket closing; `this` is not touched after it goes.
  ScopedManagerLock lock(manager_);
  // fetch_sub returns the count before the subtraction, so a count of 1 gives 1 - 1 = 0 and
  // closes, while 2 gives 1 and leaves the connection open.
  if (use_count_.fetch_sub(1) - 1 < 1) {
    release_tick_.store(GetTickCount());
    Close();
  }
}

bool CSipConnection::IsIdle(DWORD now) const {
  if (use_count_.load() >= 1 || socket_.load() != INVALID_SOCKET) return false;
  DWORD released = release_tick_.load();
  // The sweep's `now` may be taken just before a release. With now = 1000 and released = 1005 this
  // gives 5 ms, where a plain unsigned subtraction would give over four billion and make a fresh
  // release look idle.
  DWORD elapsed = now >= released ? now - released : released - now;
  return elapsed > kIdleMs;
}

bool CSipConnection::Send(const CString& text, const char* body, int body_length) {
  std::string bytes = ketrel::TextToWire(text);
  if (body != nullptr && body_length > 0) bytes.append(body, static_cast<size_t>(body_length));
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return false;
  // A zero length must not reach the virtual Send, because the UDP form reads length 0 with a null
  // text as "measure the body with strlen".
  if (bytes.empty()) return false;
  return Send(nullptr, bytes.data(), static_cast<int>(bytes.size()));
}

bool CSipResponseBuilder::Send(CSipConnection* connection) {
  if (connection == nullptr) return false;
  return connection->Send(text_, nullptr, 0);
}

CSipUdpConnection::CSipUdpConnection(CSipTcpConnManager* manager, const WCHAR* remote_address,
                                     int remote_port)
    : CSipConnection(SIP_TRANSPORT_UDP, manager, remote_address, remote_port) {
  local_port_ = 5060;
  if (manager != nullptr) {
    ISipConfig* config = manager->GetConfig();
    if (config != nullptr) local_port_ = config->GetRecvPort();
  }
}

CSipUdpConnection::~CSipUdpConnection() = default;

bool CSipUdpConnection::Connect() {
  CW2A narrow(remote_address_);
  const char* host = narrow;
  in_addr address{};
  if (host == nullptr || !platform::ResolveIPv4(host, &address)) {
    SetLastError(WSAGetLastError());
    return false;
  }
  char dotted[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &address, dotted, sizeof(dotted)) == nullptr) return false;
  // A dotted address is ASCII: one unit a byte.
  CString text;
  for (const char* c = dotted; *c != 0; ++c) text += static_cast<WCHAR>(*c);
  // The lock is taken only after the lookup, so senders never wait on it for the network. A failed
  // lookup returns earlier and leaves the previously resolved address in place.
  std::lock_guard<std::mutex> hold(resolved_lock_);
  resolved_address_ = text;
  return true;
}

CString CSipUdpConnection::GetSendAddress() const {
  std::lock_guard<std::mutex> hold(resolved_lock_);
  return resolved_address_.IsEmpty() ? remote_address_ : resolved_address_;
}

bool CSipUdpConnection::Send(const WCHAR* text, const char* body, int body_length) {
  // One copy serves the whole call, so a Connect on another thread cannot send text and body to
  // different addresses.
  const CString to = GetSendAddress();
  CSrvSocket* server = manager_ != nullptr ? manager_->GetOwner() : nullptr;
  if (server != nullptr) {
    bool sent = false;
    if (text != nullptr) {
      const std::string bytes = ketrel::TextToWire(CString(text));
      if (bytes.size() > static_cast<size_t>(INT_MAX)) return false;
      bool result = server->SendDatagram(bytes.data(), static_cast<int>(bytes.size()), to,
                                         remote_port_, sent);
      // `sent` tells whether the server socket took the datagram, `result` whether that went well.
      // Once it was taken, its outcome is final, even a failure; only an untaken datagram goes on
      // to the fallback below.
      if (sent) {
        if (result && body_length != 0) {
          bool body_sent = false;
          // The body is not retried through the fallback, which would send the text a second time.
          // A null body or a negative length makes the whole send fail although the text has left.
          result = body != nullptr && body_length > 0 &&
                   server->SendDatagram(body, body_length, to, remote_port_, body_sent) &&
                   body_sent;
        }
        return result;
      }
    } else if (body != nullptr && body_length >= 0) {
      // Length 0 means a NUL-terminated body here: "abc" with length 0 sends 3 bytes.
      int length = body_length == 0 ? static_cast<int>(strlen(body)) : body_length;
      bool result = server->SendDatagram(body, length, to, remote_port_, sent);
      if (sent) return result;
    }
  }
  if (text != nullptr) {
    const std::string bytes = ketrel::TextToWire(CString(text));
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return false;
    if (!CIPv6Util::SendUDPTo(bytes.data(), static_cast<int>(bytes.size()),
                              static_cast<unsigned int>(remote_port_), to, local_port_)) {
      return false;
    }
    if (body_length == 0) return true;
    return body != nullptr && body_length > 0 &&
           CIPv6Util::SendUDPTo(body, body_length, static_cast<unsigned int>(remote_port_), to,
                                local_port_);
  }
  return CIPv6Util::SendUDPTo(body, body_length, static_cast<unsigned int>(remote_port_), to,
                              local_port_);
}
