// Free loopback ports and the sipp process of the peer tests.
#include "ketrel/agent/tests/peer_test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

// posix_spawnp takes the environment from this variable of the C library. The declaration stays
// outside the namespace below, where it would name a different variable.
extern char** environ;

namespace ketrel_test {

CString OwnLoopbackWide(int host) {
  return CString(platform::testing::OwnLoopbackU16(host).c_str());
}

sockaddr_in OwnLoopbackTo(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, OwnLoopback().c_str(), &address.sin_addr);
  return address;
}

int BindLoopback(int type, int port, const std::string& text) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  // The address is checked before the socket is opened, so this failure leaves no descriptor to
  // close.
  if (inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1) return -1;
  int s = socket(AF_INET, type, 0);
  if (s < 0) return -1;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// After a bind to port 0 the system has picked the number, and getsockname is the way to learn it.
int BoundPort(int s) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

int ConnectStream(const char* local, const char* remote, int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  // from.sin_port is still 0, so the system picks the local port. The bind has to come before the
  // connect for the peer to see `local` as the source. The first step that fails stops the chain,
  // and one close serves them all.
  if (inet_pton(AF_INET, local, &from.sin_addr) != 1 ||
      inet_pton(AF_INET, remote, &to.sin_addr) != 1 ||
      bind(s, reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0 ||
      connect(s, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
    close(s);
    return -1;
  }
  return s;
}

bool ReadUntil(int s, std::string& stream, const std::string& wanted, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The whole collected text is searched each time, so a `wanted` split over two reads is found,
  // and one already in `stream` returns at once. Bytes after it stay in `stream` for the next
  // call.
  while (stream.find(wanted) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pollfd p{s, POLLIN, 0};
    // Waiting in slices of 100 ms brings the loop back to the deadline check even when the peer
    // stays silent.
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t got = recv(s, buffer, sizeof(buffer), 0);
    if (got <= 0) return false;
    stream.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

int FreePort() { return FreePortOn(OwnLoopback()); }

bool SippInstalled() { return access("/usr/bin/sipp", X_OK) == 0; }

Sipp::Sipp(const std::vector<std::string>& arguments) {
  std::vector<std::string> copies;
  copies.push_back("sipp");
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  // argv points into the strings of `copies`, so the pointers are taken after the last insertion,
  // which could still move them.
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "sipp", &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

Sipp::~Sipp() {
  if (pid_ > 0) {
    // waitpid after the kill collects the ended child, which would otherwise stay behind as a
    // zombie.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

int Sipp::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  pid_t ended = waitpid(pid_, &status, 0);
  // Cleared so that the destructor does not signal a process number the system may have given to
  // another process.
  pid_ = -1;
  if (ended <= 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int RunSipp(const std::vector<std::string>& arguments) {
  Sipp sipp(arguments);
  return sipp.Wait();
}

}  // namespace ketrel_test
