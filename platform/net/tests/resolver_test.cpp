// Name resolution: dotted addresses, local names, failures, per-thread answers.
// Only names the host knows locally are asked for (no query leaves the machine).
#include "platform/net/resolver.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

std::string Dotted(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof(text));
  return text;
}

// Resolution only, no socket: these tests are about 127.0.0.1 itself ("localhost").
TEST(ResolverTest, DottedAndLocalNames) {
  in_addr address{};
  ASSERT_TRUE(platform::ResolveIPv4("10.1.2.3", &address));
  EXPECT_EQ(Dotted(address), "10.1.2.3");
  ASSERT_TRUE(platform::ResolveIPv4("localhost", &address));
  EXPECT_EQ(Dotted(address), "127.0.0.1");
}

TEST(ResolverTest, FailuresLeaveTheAddressAndSetTheError) {
  in_addr address{};
  address.s_addr = 0x01020304;
  EXPECT_FALSE(platform::ResolveIPv4("", &address));
  EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
  EXPECT_FALSE(platform::ResolveIPv4(nullptr, &address));
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  EXPECT_EQ(address.s_addr, 0x01020304u);
  EXPECT_EQ(platform::GetHostByName(""), nullptr);
  EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
}

TEST(ResolverTest, HostEntryIsPerThread) {
  hostent* mine = platform::GetHostByName("127.0.0.1");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->h_addrtype, AF_INET);
  EXPECT_EQ(mine->h_length, 4);
  ASSERT_NE(mine->h_addr_list[0], nullptr);
  EXPECT_EQ(Dotted(*reinterpret_cast<in_addr*>(mine->h_addr_list[0])), "127.0.0.1");
  EXPECT_EQ(mine->h_addr_list[1], nullptr);

  hostent* theirs = nullptr;
  std::string their_address;
  std::thread other([&] {
    theirs = platform::GetHostByName("localhost");
    if (theirs != nullptr && theirs->h_addr_list[0] != nullptr) {
      their_address = Dotted(*reinterpret_cast<in_addr*>(theirs->h_addr_list[0]));
    }
  });
  other.join();
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(their_address, "127.0.0.1");
  // The other thread's call did not change this thread's answer.
  EXPECT_STREQ(mine->h_name, "127.0.0.1");
}

}  // namespace
