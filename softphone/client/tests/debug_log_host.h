// The debug log's host for a test: turns the client's debug log on toward a
// loopback address of the process's own and reads the lines that arrive, as the
// log host a developer runs would. Test thread only; the log is turned off again
// when the host goes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/testing/own_loopback.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/softphone_app.h"

namespace keyset_test {

class DebugLogHost {
 public:
  // Binds 127.a.b.9 port kDebugLogPort (the process's own loopback block). ok()
  // tells whether it did.
  DebugLogHost() {
    address_ = platform::testing::OwnLoopback(9);
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(kDebugLogPort);
    inet_pton(AF_INET, address_.c_str(), &where.sin_addr);
    // A large buffer, so a test that drops thousands of frames loses no line early.
    const int size = 4 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof(where)) == 0;
    for (size_t i = 0; i < address_.size() && i + 1 < 32; ++i) g_szDebugIp[i] = address_[i];
    g_szDebugIp[address_.size() < 31 ? address_.size() : 31] = 0;
    g_bDebugLog = TRUE;
  }
  ~DebugLogHost() {
    g_bDebugLog = FALSE;
    g_szDebugIp[0] = 0;
    if (fd_ >= 0) close(fd_);
  }
  DebugLogHost(const DebugLogHost&) = delete;
  DebugLogHost& operator=(const DebugLogHost&) = delete;

  bool ok() const { return ok_; }
  // The lines that arrived since the last call, their time stamps removed. A line
  // is sent before the logging call returns, so what was logged is here.
  std::vector<std::string> Take() {
    std::vector<std::string> lines;
    char buffer[8192];
    for (;;) {
      const ssize_t got = recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
      if (got <= 0) break;
      std::string line(buffer, static_cast<size_t>(got));
      const size_t stamp = line[0] == '[' ? line.find(']') : std::string::npos;
      lines.push_back(stamp == std::string::npos ? line : line.substr(stamp + 1));
    }
    return lines;
  }
  // How many of the lines since the last Take begin with prefix.
  int Count(const std::string& prefix) {
    int count = 0;
    for (const std::string& line : Take()) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
  }

 private:
  std::string address_;
  int fd_ = -1;
  bool ok_ = false;
};

}  // namespace keyset_test
