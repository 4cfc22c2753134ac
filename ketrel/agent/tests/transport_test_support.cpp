// Test doubles for the transport.
#include "ketrel/agent/tests/transport_test_support.h"

#include <poll.h>

#include <chrono>
#include <cstdarg>
#include <thread>

#include "ketrel/agent/srv_socket.h"
#include "platform/base/threads.h"

namespace ketrel_test {

namespace {

// Implements the shared state of the transport tests and their loopback sockets. Log lines and
// received texts are stored under a mutex and handed out as copies, so a test can inspect them
// while other threads still append. Decode runs on the delivering thread and wakes a test blocked
// in WaitFor; ReleaseAll later gives back the connection uses that Decode took. The socket helpers
// bind to port 0 and read the chosen port back, and the timed waits give up after the 20 seconds
// below.
constexpr auto kGuard = std::chrono::seconds(20);

}  // namespace

void RecordingConfig::WriteLog(int level, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  CString line;
  line.FormatV(format, args);
  va_end(args);
  // Taken only after formatting, so the lock covers just the append.
  std::lock_guard<std::mutex> guard(lock_);
  lines_.push_back(std::to_string(level) + " " + platform::ToUtf8(line));
}

std::vector<std::string> RecordingConfig::Lines() {
  std::lock_guard<std::mutex> guard(lock_);
  return lines_;
}

bool RecordingConfig::HasLineContaining(const std::string& part) {
  // Lines takes lock_ itself, and std::mutex is not recursive, so this must not run with lock_
  // held.
  for (const std::string& line : Lines()) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

void DecodeRecorder::Decode(CSipConnection* connection, char* text, int length) {
  DecodeRecorder* self = this;
  // Read before AddUse, so the recorded count leaves out the recorder's own use.
  int uses = connection != nullptr ? connection->GetUseCount() : 0;
  if (connection != nullptr) {
    connection->AddUse();
    if (!self->reply.empty()) {
      CString answer = platform::CStringFromUtf8(self->reply);
      connection->Send(answer, nullptr, 0);
    }
  }
  // Locked only after Send has returned, so once WaitFor sees this text, the reply call has
  // already been made.
  std::lock_guard<std::mutex> guard(self->lock_);
  if (connection != nullptr) self->held_.push_back(connection);
  self->texts_.push_back({std::string(text, static_cast<size_t>(length)), connection, uses});
  self->arrived_.notify_all();
}

bool DecodeRecorder::WaitFor(size_t count) {
  std::unique_lock<std::mutex> guard(lock_);
  // The predicate counts texts since construction, so ones that arrived before the call count too.
  return arrived_.wait_for(guard, kGuard, [&] { return texts_.size() >= count; });
}

void DecodeRecorder::ReleaseAll() {
  std::vector<CSipConnection*> held;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Swapping empties the list under the lock and lets Release run outside it; a second call
    // finds nothing to release twice.
    held.swap(held_);
  }
  for (CSipConnection* connection : held) connection->Release();
}

std::vector<Received> DecodeRecorder::Texts() {
  std::lock_guard<std::mutex> guard(lock_);
  return texts_;
}

SOCKET UdpSocket() {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, OwnLoopback().c_str(), &local.sin_addr);
  bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local));
  return s;
}

bool SendUdp(SOCKET s, int port, const std::string& bytes) {
  const sockaddr_in to = OwnLoopbackTo(port);
  ssize_t n =
      sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  return n == static_cast<ssize_t>(bytes.size());
}

SOCKET TcpConnect(int port, const std::string& address) {
  // From the own address: a socket left unbound would leave from 127.0.0.1.
  const int s = ConnectStream(OwnLoopback().c_str(), address.c_str(), port);
  return s >= 0 ? s : INVALID_SOCKET;
}

bool SendTcp(SOCKET s, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A send may take only part of the bytes, hence the offset; MSG_NOSIGNAL turns a closed peer
    // into an error return instead of a SIGPIPE.
    ssize_t n = send(s, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string RecvTcp(SOCKET s, size_t count) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + kGuard;
  while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
    pollfd p{s, POLLIN, 0};
    // Short 100 ms polls let the loop recheck its deadline while the peer is silent.
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = recv(s, buffer, sizeof(buffer), 0);
    if (n <= 0) break;
    // Appends whatever was read, so the result can exceed count: with count 5 and 12 bytes
    // pending, one read returns all 12.
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

bool WaitForWaiting(SOCKET s, int count) {
  auto deadline = std::chrono::steady_clock::now() + kGuard;
  while (std::chrono::steady_clock::now() < deadline) {
    int waiting = 0;
    if (ioctl(s, FIONREAD, &waiting) == 0 && waiting >= count) return true;
    std::this_thread::yield();
  }
  return false;
}

int LocalPort(SOCKET s) {
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  getsockname(s, reinterpret_cast<sockaddr*>(&local), &length);
  return ntohs(local.sin_port);
}

bool StartOnFreePort(CSrvSocket& server, const std::string& address) {
  server.SetBindAddress(CString(address.c_str()));
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (server.Start(0)) return true;
  }
  return false;
}

SOCKET TcpListener(int& port, const std::string& address, int backlog) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &local.sin_addr);
  bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local));
  listen(s, backlog);
  // Port 0 was bound, so the real number is known only after bind.
  port = LocalPort(s);
  return s;
}

}  // namespace ketrel_test
