// Loopback blocks claimed per process, and free ports on them.
#include "platform/testing/own_loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace platform::testing {
namespace {

constexpr int kFirstSecond = 100;
constexpr int kBlockCount = 128 * 256;

LoopbackBlock BlockAt(int index) {
  LoopbackBlock block;
  block.second = static_cast<uint8_t>(kFirstSecond + index / 256);
  block.third = static_cast<uint8_t>(index % 256);
  return block;
}

// Holds the block by binding an abstract Unix socket named after it; the
// kernel frees the name when the process ends, however it ends. The socket is
// kept open (and left to the exit) on purpose.
bool Claim(const LoopbackBlock& block) {
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  char name[64];
  const int length = std::snprintf(name, sizeof(name), "softphone-test-loopback-127.%u.%u",
                                   block.second, block.third);
  std::memcpy(address.sun_path + 1, name, static_cast<size_t>(length));
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
  if (bind(s, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
    close(s);
    return false;
  }
  return true;
}

LoopbackBlock ClaimBlock() {
  const int start = static_cast<int>(static_cast<unsigned>(getpid()) % kBlockCount);
  for (int step = 0; step < kBlockCount; ++step) {
    const LoopbackBlock block = BlockAt((start + step) % kBlockCount);
    if (Claim(block)) return block;
  }
  return BlockAt(start);  // every block held: the process id's own
}

int BindOn(int type, int port, const std::string& text) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1) return -1;
  const int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    close(s);
    return -1;
  }
  return s;
}

}  // namespace

std::string LoopbackBlock::Address(int host) const {
  return "127." + std::to_string(second) + "." + std::to_string(third) + "." + std::to_string(host);
}

const LoopbackBlock& OwnLoopbackBlock() {
  static const LoopbackBlock block = ClaimBlock();
  return block;
}

std::string OwnLoopback(int host) { return OwnLoopbackBlock().Address(host); }

std::u16string OwnLoopbackU16(int host) {
  const std::string address = OwnLoopback(host);
  return std::u16string(address.begin(), address.end());
}

int FreePortOn(const std::string& address) {
  // Ports 20000..32767 lie below the kernel's ephemeral range (32768 up by
  // default).
  constexpr int kFirst = 20000;
  constexpr int kCount = 12768;
  static std::atomic<int> next{0};
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int port = kFirst + next.fetch_add(1) % kCount;
    const int udp = BindOn(SOCK_DGRAM, port, address);
    if (udp < 0) continue;
    const int tcp = BindOn(SOCK_STREAM, port, address);
    close(udp);
    if (tcp >= 0) {
      close(tcp);
      return port;
    }
  }
  return 0;
}

}  // namespace platform::testing
