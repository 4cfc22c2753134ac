// Test helpers for the client: ports, a raw UDP peer, the event window, sipp.
#include "ketrel/agent/tests/client_test_support.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "ketrel/agent/sip_client.h"
#include "ketrel/agent/tests/peer_test_support.h"
#include "platform/base/time.h"
#include "platform/testing/data_path.h"
#include "platform/window/window_api.h"


namespace client_test {
namespace {

// Only against a hang: a real peer on loopback answers in milliseconds.
constexpr auto kGuard = std::chrono::seconds(20);
// The same limit as kGuard, as the int of milliseconds that poll takes; change the two together.
constexpr int kGuardMs = 20000;

// Gives each bare LF a CR and leaves an existing CRLF alone, so text already in wire form passes
// unchanged: "a\nb\r\n" becomes "a\r\nb\r\n". The i == 0 test keeps a leading LF from reading
// before the string.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace

std::string Narrow(const CString& text) { return platform::ToUtf8(text); }

CString Wide(const std::string& text) { return platform::CStringFromUtf8(text); }

// Without a CRLF, find gives npos and the whole text comes back.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find("\r\n")); }

std::string HeaderValue(const std::string& text, const std::string& name) {
  // The leading CRLF ties the match to the start of a line, so "To" does not match inside "X-To:".
  // It also means the first line of the text is never taken for a header. Case matters.
  const std::string key = "\r\n" + name + ":";
  size_t at = text.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  while (at < text.size() && text[at] == ' ') ++at;
  // If no CRLF follows, the count is huge and substr cuts it at the end of the text.
  return text.substr(at, text.find("\r\n", at) - at);
}

ClientClock::~ClientClock() {
  // The global clock pointer must be reset here, before the member clock_ is destroyed, or it
  // would dangle.
  if (clock_ != nullptr) platform::SetClockForTesting(nullptr);
}

void ClientClock::Install() {
  clock_ =
      std::make_unique<platform::ManualClock>(platform::ManualClock::SleepMode::kWaitForAdvance);
  platform::SetClockForTesting(clock_.get());
}

void ClientClock::Advance(DWORD ms) {
  // Moves in whole steps of 100, so 300 takes three and a value between is rounded up. The yield
  // after each step gives woken workers a chance to run before time moves again.
  for (DWORD moved = 0; moved < ms; moved += 100) {
    clock_->Advance(100);
    sched_yield();
  }
}

// Destroying the session can block on a worker that sleeps on the manual clock, and that worker
// wakes only when time moves. So the destroy runs on a second thread while this one advances the
// clock until it is done. With no clock installed it is a plain call.
void ClientClock::Stop(std::unique_ptr<CSipClient>& client) {
  if (clock_ == nullptr) {
    if (client != nullptr) client->SIPSessionDestroy();
    client.reset();
    return;
  }
  std::atomic<bool> finished{false};
  std::thread stopper([&] {
    if (client != nullptr) client->SIPSessionDestroy();
    finished = true;
  });
  while (!finished) {
    clock_->Advance(5);
    sched_yield();
  }
  // After the join nothing else uses the client, so it is released on the caller's thread.
  stopper.join();
  client.reset();
}

RawUdpPeer::RawUdpPeer(const std::string& address) {
  // Port 0 lets the system pick a free port, which BoundPort then reads back. After a failed bind
  // port_ is 0.
  socket_ = ketrel_test::BindLoopback(SOCK_DGRAM, 0, address);
  port_ = socket_ >= 0 ? ketrel_test::BoundPort(socket_) : 0;
}

RawUdpPeer::~RawUdpPeer() {
  if (socket_ >= 0) close(socket_);
}

std::string RawUdpPeer::Receive() {
  if (socket_ < 0) return "";
  pollfd waiting{socket_, POLLIN, 0};
  // poll bounds the wait; recvfrom alone would block for good if nothing came.
  if (poll(&waiting, 1, kGuardMs) != 1) return "";
  char buffer[65536];
  sockaddr_in sender{};
  socklen_t length = sizeof(sender);
  ssize_t got = recvfrom(socket_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&sender),
                         &length);
  if (got <= 0) return "";
  // Stored only when data came, so after a time-out Reply still goes to the previous sender.
  last_sender_ = sender;
  return std::string(buffer, static_cast<size_t>(got));
}

bool RawUdpPeer::NothingWaiting() {
  pollfd waiting{socket_, POLLIN, 0};
  return poll(&waiting, 1, 0) == 0;
}

// Needs an earlier Receive that returned a datagram, since that is what fills last_sender_.
bool RawUdpPeer::Reply(const std::string& text) { return SendTo(last_sender_, text); }

bool RawUdpPeer::SendTo(int port, const std::string& text) {
  return SendTo(ketrel_test::OwnLoopbackTo(port), text);
}

bool RawUdpPeer::SendTo(const sockaddr_in& address, const std::string& text) {
  const std::string wire = WithCrLf(text);
  // Compared with the converted size, which is larger than the caller's text when CRs were added.
  return sendto(socket_, wire.data(), wire.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                sizeof(address)) == static_cast<ssize_t>(wire.size());
}

RawTcpPeer::RawTcpPeer(const std::string& address) {
  listener_ = ketrel_test::BindLoopback(SOCK_STREAM, 0, address);
  // A failed listen ends in the same state as a failed bind: listener_ is -1 and port_ is 0.
  if (listener_ >= 0 && listen(listener_, 8) != 0) {
    close(listener_);
    listener_ = -1;
  }
  port_ = listener_ >= 0 ? ketrel_test::BoundPort(listener_) : 0;
}

RawTcpPeer::~RawTcpPeer() {
  for (int each : connections_) close(each);
  if (listener_ >= 0) close(listener_);
}

// Looks through the buffers by connection index, so with whole messages on two connections the
// lower index wins, whichever came first. Incomplete data stays untouched for a later call.
std::string RawTcpPeer::TakeBuffered(int* connection) {
  for (size_t index = 0; index < buffers_.size(); ++index) {
    std::string& buffer = buffers_[index];
    // Skips blank lines sent ahead of a message, such as keep-alives.
    const size_t start = buffer.find_first_not_of("\r\n");
    if (start == std::string::npos) continue;
    const size_t end = buffer.find("\r\n\r\n", start);
    if (end == std::string::npos) continue;
    const std::string header = buffer.substr(start, end + 4 - start);
    size_t length = 0;
    const std::string value = HeaderValue(header, "Content-Length");
    if (!value.empty()) length = static_cast<size_t>(std::stoul(value));
    // With 4 bytes of blank lines, a 200-byte header block and Content-Length 10, start is 4, end
    // is 200 and 214 bytes are needed. Fewer means the body is still on its way.
    if (buffer.size() < end + 4 + length) continue;
    std::string message = buffer.substr(start, end + 4 + length - start);
    // Erases from 0 so the skipped blank lines go too; what remains is the start of the next
    // message.
    buffer.erase(0, end + 4 + length);
    if (connection != nullptr) *connection = static_cast<int>(index);
    return message;
  }
  return "";
}

std::string RawTcpPeer::Receive(int* connection) {
  if (listener_ < 0) return "";
  // Set once, outside the loop, so a message arriving in small pieces cannot stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
  while (true) {
    // Checked before polling because one recv may bring several messages; the later ones are
    // already buffered and would not wake poll.
    std::string message = TakeBuffered(connection);
    if (!message.empty()) return message;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    std::vector<pollfd> waiting;
    // The listener takes slot 0, so connection n sits at slot n + 1. The list is rebuilt each turn
    // because accept adds connections.
    waiting.push_back({listener_, POLLIN, 0});
    for (int each : connections_) waiting.push_back({each, POLLIN, 0});
    if (poll(waiting.data(), waiting.size(), static_cast<int>(left.count())) < 1) continue;
    if ((waiting[0].revents & POLLIN) != 0) {
      const int accepted = accept(listener_, nullptr, nullptr);
      if (accepted >= 0) {
        connections_.push_back(accepted);
        // buffers_ runs parallel to connections_; add to both or the indexes part.
        buffers_.emplace_back();
      }
    }
    // Bounded by waiting, not connections_: a connection accepted just above has no slot yet and
    // is read on the next turn.
    for (size_t index = 1; index < waiting.size(); ++index) {
      if ((waiting[index].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char bytes[8192];
      const ssize_t got = recv(waiting[index].fd, bytes, sizeof(bytes), 0);
      if (got > 0) buffers_[index - 1].append(bytes, static_cast<size_t>(got));
    }
  }
}

bool RawTcpPeer::Send(int connection, const std::string& text) {
  if (connection < 0 || connection >= Accepted()) return false;
  const std::string wire = WithCrLf(text);
  // MSG_NOSIGNAL turns a write to a closed connection into a false result instead of a SIGPIPE
  // that would end the test process.
  return send(connections_[static_cast<size_t>(connection)], wire.data(), wire.size(),
              MSG_NOSIGNAL) == static_cast<ssize_t>(wire.size());
}

int RawTcpPeer::Connect(int port) {
  const std::string own = ketrel_test::OwnLoopback();
  const int s = ketrel_test::ConnectStream(own.c_str(), own.c_str(), port);
  if (s < 0) return -1;
  connections_.push_back(s);
  buffers_.emplace_back();
  // Opened connections share the index space with accepted ones, so Accepted() counts them as
  // well.
  return Accepted() - 1;
}

bool RawTcpPeer::NothingWaiting(int wait_ms) {
  for (const std::string& buffer : buffers_) {
    // Part of a message counts as waiting; bare line ends do not.
    if (buffer.find_first_not_of("\r\n") != std::string::npos) return false;
  }
  std::vector<pollfd> waiting;
  waiting.push_back({listener_, POLLIN, 0});
  for (int each : connections_) waiting.push_back({each, POLLIN, 0});
  if (poll(waiting.data(), waiting.size(), wait_ms) < 1) return true;
  if ((waiting[0].revents & POLLIN) != 0) return false;
  // A connection the client closed is readable too, with nothing to read.
  for (size_t index = 1; index < waiting.size(); ++index) {
    char byte = 0;
    if ((waiting[index].revents & POLLIN) != 0 &&
        recv(waiting[index].fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
      return false;
    }
  }
  return true;
}

UdpRelay::UdpRelay(const std::string& address, int client_port, int peer_port,
                   const std::string& lose_from_client, const std::string& lose_from_peer)
    : address_(address),
      client_port_(client_port),
      peer_port_(peer_port),
      lose_from_client_(lose_from_client),
      lose_from_peer_(lose_from_peer) {
  socket_ = ketrel_test::BindLoopback(SOCK_DGRAM, 0, address);
  port_ = socket_ >= 0 ? ketrel_test::BoundPort(socket_) : 0;
  // Started last, once the socket and port that Run relies on are set. After a failed bind no
  // thread runs.
  if (socket_ >= 0) thread_ = std::thread([this] { Run(); });
}

UdpRelay::~UdpRelay() {
  stop_.store(true);
  // Join before close, because Run uses the socket until it sees the flag, normally within one 20
  // ms poll.
  if (thread_.joinable()) thread_.join();
  if (socket_ >= 0) close(socket_);
}

std::vector<std::string> UdpRelay::FromClient() {
  // Returns a copy made under the lock, as Run may be appending at the same time.
  std::lock_guard<std::mutex> hold(lock_);
  return from_client_;
}

std::vector<std::string> UdpRelay::FromClientAll() {
  std::lock_guard<std::mutex> hold(lock_);
  return from_client_all_;
}

std::vector<std::string> UdpRelay::FromPeerAll() {
  std::lock_guard<std::mutex> hold(lock_);
  return from_peer_all_;
}

bool UdpRelay::Lose(const std::string& text, std::string& lose_next) {
  // rfind from position 0 is a prefix test. Clearing lose_next, a reference to the member, makes
  // the loss happen once: with "INVITE" the first INVITE is dropped and its retransmission passes.
  if (lose_next.empty() || text.rfind(lose_next, 0) != 0) return false;
  lose_next.clear();
  return true;
}

void UdpRelay::Run() {
  in_addr host{};
  inet_pton(AF_INET, address_.c_str(), &host);
  std::vector<char> buffer(65536);
  while (!stop_.load()) {
    // A short poll: the stop flag is seen within its period.
    pollfd waiting{socket_, POLLIN, 0};
    if (poll(&waiting, 1, 20) != 1) continue;
    sockaddr_in sender{};
    socklen_t length = sizeof(sender);
    const ssize_t got = recvfrom(socket_, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&sender), &length);
    if (got <= 0) continue;
    const std::string text(buffer.data(), static_cast<size_t>(got));
    // Direction is decided by source port alone; whatever does not come from the peer's port
    // counts as the client's.
    const bool from_peer = ntohs(sender.sin_port) == peer_port_;
    bool lost = false;
    {
      // Recorded before it is forwarded, so a test that sees the effect of a datagram also finds
      // it in the lists.
      std::lock_guard<std::mutex> hold(lock_);
      if (from_peer) {
        from_peer_all_.push_back(text);
        lost = Lose(text, lose_from_peer_);
      } else {
        from_client_all_.push_back(text);
        lost = Lose(text, lose_from_client_);
        if (!lost) from_client_.push_back(text);
      }
    }
    if (lost) continue;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(from_peer ? client_port_ : peer_port_));
    to.sin_addr = host;
    // Sent from the relay's own socket, so the receiver sees the relay as the source and its
    // answers come back through here.
    sendto(socket_, buffer.data(), static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&to),
           sizeof(to));
  }
}

EventWindow::EventWindow() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.lpszClassName = u"ClientEventTestWindow";
  RegisterClassW(&window_class);
  window_ = CreateWindowExW(0, u"ClientEventTestWindow", u"events", WS_POPUP, 0, 0, 10, 10,
                            nullptr, nullptr, nullptr, nullptr);
}

EventWindow::~EventWindow() {
  // Takes over records still in the message queue first, so that the loop below frees them too.
  Pump();
  for (auto& [type, record] : kept_) CSipClient::SIPFreeEventMessage(type, record);
  if (window_ != nullptr) DestroyWindow(window_);
}

void EventWindow::Pump() {
  MSG msg;
  // Removes every message of this window but never dispatches it; those other than WM_SIP_EVENT
  // are dropped. Must run on the thread that created the window, since a queue belongs to its
  // thread.
  while (PeekMessageW(&msg, window_, 0, 0, PM_REMOVE)) {
    if (msg.message != WM_SIP_EVENT) continue;
    const int type = static_cast<int>(msg.wParam);
    seen_.push_back(type);
    // From here kept_ owns the record, until WaitFor hands it out or the destructor frees it.
    // seen_ is never trimmed.
    kept_.emplace_back(type, reinterpret_cast<SIP_EVENT_MESSAGE*>(msg.lParam));
  }
}

SIP_EVENT_MESSAGE* EventWindow::WaitFor(int type) {
  // Real time, so the limit holds even while a manual clock stands still.
  const auto deadline = std::chrono::steady_clock::now() + kGuard;
  while (true) {
    Pump();
    // Oldest first, so an event that came before the call is returned at once, and repeated calls
    // give events of one type in order of arrival.
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->first != type) continue;
      SIP_EVENT_MESSAGE* record = it->second;
      kept_.erase(it);
      return record;
    }
    if (std::chrono::steady_clock::now() > deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string Scenario(const std::string& name) {
  return platform::testing::DataPath(KETREL_CLIENT_SIPP_DIR, name);
}

std::vector<std::string> SippArguments(const std::string& scenario, const std::string& address,
                                       int remote_port, const std::string& transport,
                                       int local_port) {
  // The 30 s limit is longer than the 20 s guard above, so a stuck test step gives up before sipp
  // does. With -timeout_error sipp reports the time-out as a failure, and -nd switches off its
  // default reactions so that the scenario decides.
  return {address + ":" + std::to_string(remote_port),
          "-sf",
          Scenario(scenario),
          "-t",
          transport,
          "-m",
          "1",
          "-i",
          address,
          "-p",
          std::to_string(local_port),
          "-timeout",
          "30s",
          "-timeout_error",
          "-nostdin",
          "-nd"};
}

std::string ReadLogs(const std::string& folder) {
  std::string all;
  DIR* dir = opendir(folder.c_str());
  // A missing folder reads as no log text.
  if (dir == nullptr) return all;
  // readdir promises no order, so search the result for text rather than rely on the order of
  // files.
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.rfind("Sip", 0) != 0) continue;
    std::ifstream file(folder + "/" + name, std::ios::binary);
    // A new stream for each file: inserting an empty file sets the fail bit, which would block
    // later files on a shared one.
    std::stringstream text;
    text << file.rdbuf();
    all += text.str();
  }
  closedir(dir);
  return all;
}

}  // namespace client_test
