// Loopback addresses and ports of a test process's own, so that tests run at
// once, another run of the suites on the same machine and a phone running beside
// them never meet on an address or a port.
#pragma once

#include <cstdint>
#include <string>

namespace platform::testing {

// A block of 254 loopback addresses, 127.second.third.1 to .254.
struct LoopbackBlock {
  uint8_t second = 0;
  uint8_t third = 0;

  // 127.second.third.host; host in 1..254.
  std::string Address(int host) const;
};

// The block this process holds for its life: claimed by an abstract socket of
// its own name, so that no other living process on the machine (in this network
// namespace) holds it; the first tried is the one the process id points to.
// Blocks lie in 127.100.0.0 to 127.227.255.255, clear of 127.0.0.0/16 where
// programs run by hand bind. A forked child shares its parent's block. Any
// thread.
const LoopbackBlock& OwnLoopbackBlock();

// OwnLoopbackBlock().Address(host).
std::string OwnLoopback(int host = 1);
// OwnLoopback(host) as UTF-16 text.
std::u16string OwnLoopbackU16(int host = 1);

// A port free for UDP and TCP on `address` right now, taken below the kernel's
// range of ports for sockets bound to port 0, so that no such socket (another
// test's, on any address) takes it before the caller binds it; 0 when none was
// found. Meant for OwnLoopback(): only this process picks ports there. Each call
// goes on from where the last one stopped, so ports freed again are not handed
// out at once. Any thread.
int FreePortOn(const std::string& address);

}  // namespace platform::testing
