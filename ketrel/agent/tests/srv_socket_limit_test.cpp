// The server socket at its descriptor limit, seen from outside: a process of
// its own with a low limit is flooded with connections; it must neither spin
// nor stop answering.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/own_loopback.h"

extern char** environ;

namespace {

// The host program run beside the test (tests/tcp_limit_host.cpp).
class LimitHost {
 public:
  LimitHost(const std::string& address, int descriptor_limit, int accepted_cap) {
    int to_child[2] = {-1, -1};
    int from_child[2] = {-1, -1};
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    const std::string limit = std::to_string(descriptor_limit);
    const std::string cap = std::to_string(accepted_cap);
    std::vector<char*> argv = {const_cast<char*>(KETREL_TCP_LIMIT_HOST),
                               const_cast<char*>(address.c_str()), const_cast<char*>(limit.c_str()),
                               const_cast<char*>(cap.c_str()), nullptr};
    if (posix_spawn(&pid_, KETREL_TCP_LIMIT_HOST, &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    input_ = to_child[1];
    output_ = from_child[0];
  }
  ~LimitHost() {
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  LimitHost(const LimitHost&) = delete;
  LimitHost& operator=(const LimitHost&) = delete;

  pid_t pid() const { return pid_; }

  // The port the host printed; 0 when none came (guard against a hang).
  int ReadPort() {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd wanted{output_, POLLIN, 0};
      if (poll(&wanted, 1, 100) != 1) continue;
      char bytes[64];
      const ssize_t got = read(output_, bytes, sizeof(bytes));
      if (got <= 0) return 0;
      line.append(bytes, static_cast<size_t>(got));
    }
    return line.find('\n') == std::string::npos ? 0 : std::atoi(line.c_str());
  }

  // Closes the host's input and waits for it to end; its exit status, -1 when
  // it did not end normally.
  int Stop() {
    close(input_);
    input_ = -1;
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The processor time the host has used so far, in clock ticks of
  // sysconf(_SC_CLK_TCK) (user and system, every thread).
  long CpuTicks() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis: state is field 3; utime
    // and stime are fields 14 and 15.
    const size_t close_paren = text.rfind(')');
    if (close_paren == std::string::npos) return -1;
    std::istringstream fields(text.substr(close_paren + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
      if (index == 14) utime = std::atol(field.c_str());
      if (index == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

sockaddr_in AddressOf(const std::string& host, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  return address;
}

// Sends an OPTIONS on a new connection and reads the answer's first line; ""
// when the host closed the connection without one (or after a guard limit).
std::string AskOnce(const std::string& host, int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return "";
  const sockaddr_in address = AddressOf(host, port);
  std::string answer;
  timeval guard{5, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof(guard));
  const std::string request =
      "OPTIONS sip:host SIP/2.0\r\nCall-ID: limit\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n";
  if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
      send(s, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char bytes[256];
    ssize_t got = 0;
    while (answer.find("\r\n") == std::string::npos &&
           (got = recv(s, bytes, sizeof(bytes), 0)) > 0) {
      answer.append(bytes, static_cast<size_t>(got));
    }
  }
  close(s);
  const size_t end = answer.find("\r\n");
  return end == std::string::npos ? "" : answer.substr(0, end);
}

// At the descriptor limit (the accepted-connection cap set above it, so accept
// itself runs out) and at the cap below the limit, a flood of connections that
// stay open costs the host next to no processor time once they are in, and
// once the flood goes the host answers again.
TEST(SrvSocketLimitTest, AFloodOfConnectionsAtTheLimitNeitherSpinsNorStopsTheAnswers) {
  struct Row {
    const char* name;
    int host;  // on this process's own loopback block
    int descriptor_limit;
    int accepted_cap;  // 0: from the limit
  };
  const Row rows[] = {
      {"descriptors run out before the cap", 1, 64, 100000},
      {"the cap below the limit", 2, 256, 0},
  };
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string host_address = platform::testing::OwnLoopback(row.host);
    LimitHost host(host_address, row.descriptor_limit, row.accepted_cap);
    ASSERT_GT(host.pid(), 0);
    const int port = host.ReadPort();
    ASSERT_GT(port, 0);
    EXPECT_EQ(AskOnce(host_address, port), "SIP/2.0 200 OK");

    // More connections than the host has descriptors, one after the other so
    // that each finds room in the host's small backlog; they stay open and send
    // nothing. A connect the host leaves waiting is given a moment, no more.
    std::vector<int> flood;
    const sockaddr_in address = AddressOf(host_address, port);
    for (int i = 0; i < row.descriptor_limit + 100; ++i) {
      const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      ASSERT_GE(s, 0);
      connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
      pollfd connected{s, POLLOUT, 0};
      poll(&connected, 1, 50);
      flood.push_back(s);
    }

    // Over two seconds of an open flood at the limit, the host's threads wait:
    // a thread retrying accept at once would use the whole of them.
    const long before = host.CpuTicks();
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long used = host.CpuTicks() - before;
    EXPECT_LT(used, ticks_per_second / 2) << "ticks of " << ticks_per_second << " a second";

    // Once the flood goes, the host notices the closes and answers again.
    for (int s : flood) close(s);
    std::string answer;
    for (int attempt = 0; attempt < 100 && answer.empty(); ++attempt) {
      answer = AskOnce(host_address, port);
      if (answer.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(answer, "SIP/2.0 200 OK");
    EXPECT_EQ(host.Stop(), 0);
  }
}

}  // namespace
