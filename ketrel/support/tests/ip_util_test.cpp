// CIPv6Util transfers on loopback (datagrams, whole texts with partial sends, a
// silent peer, an oversized reply) and its address texts.
#include "ketrel/support/ip_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>

#include <string>
#include <thread>

#include "ketrel/support/str_ansi.h"
#include "ketrel/support/tests/socket_test_util.h"
#include "platform/base/errors.h"

namespace {

using ketrel_test::LocalPort;
using ketrel_test::Loopback;
using ketrel_test::ReceiveWithin;

// Peers bind this process's own loopback address.
const std::u16string kOwn = platform::testing::OwnLoopbackU16();

// A connected pair of TCP sockets on loopback.
struct TcpPair {
  // Runs CIPv6Util's calls against real loopback sockets and checks the far end with plain socket
  // calls. TcpPair supplies two connected TCP ends: createSocket connects into the listener's
  // backlog, so accept can follow on the same thread, and the listener is closed once it has
  // served. The large send and the receive cases put one side on its own thread, joined before the
  // sockets go away. The last tests need no peer and cover address texts, local interfaces and
  // error texts.
  TcpPair() {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    listen(listener, 1);
    client = CIPv6Util::createSocket(0, true, kOwn.c_str(), LocalPort(listener), 0);
    server = accept(listener, nullptr, nullptr);
    close(listener);
  }
  ~TcpPair() {
    if (client >= 0) close(client);
    if (server >= 0) close(server);
  }
  // -1 marks an end that is not open. A test that closes an end itself must put -1 back, or the
  // destructor closes the same number again, which may by then belong to another descriptor.
  int client = -1;
  int server = -1;
};

TEST(SendUdpToTest, TextFormSendsOneOrTwoDatagrams) {
  int receiver = ketrel_test::LoopbackUdp();
  int port = LocalPort(receiver);
  // "é가" as UTF-8 (Python: "é가".encode("utf-8")).
  ASSERT_TRUE(CIPv6Util::SendUDPTo(u"REGISTER \u00E9\uAC00", nullptr, 0, port, kOwn.c_str(), 0));
  EXPECT_EQ(ReceiveWithin(receiver, 2000), "REGISTER \xC3\xA9\xEA\xB0\x80");
  // A null extra part must not produce even an empty second datagram, which a peek would report as
  // pending.
  EXPECT_FALSE(ketrel_test::HasPending(receiver));

  // The zero in the middle shows that the extra part goes out by its count of 3 and is not cut at
  // a terminator.
  char extra[] = {'\x01', '\x00', '\x02'};
  ASSERT_TRUE(CIPv6Util::SendUDPTo(u"text", extra, 3, port, kOwn.c_str(), 0));
  EXPECT_EQ(ReceiveWithin(receiver, 2000), "text");
  EXPECT_EQ(ReceiveWithin(receiver, 2000), std::string(extra, 3));
  close(receiver);
}

TEST(SendUdpToTest, ByteFormWithLengthZeroSendsUpToTheTerminator) {
  int receiver = ketrel_test::LoopbackUdp();
  int port = LocalPort(receiver);
  ASSERT_TRUE(CIPv6Util::SendUDPTo("abc\0def", 0, port, kOwn.c_str(), 0));
  EXPECT_EQ(ReceiveWithin(receiver, 2000), "abc");
  ASSERT_TRUE(CIPv6Util::SendUDPTo("abc\0def", 7, port, kOwn.c_str(), 0));
  EXPECT_EQ(ReceiveWithin(receiver, 2000), std::string("abc\0def", 7));
  // Neither form may leave a socket open when the address does not resolve, so the descriptor
  // count must be the same after both failures.
  int before = ketrel_test::OpenDescriptors();
  EXPECT_FALSE(CIPv6Util::SendUDPTo("x", 0, port, u"", 0));  // does not resolve
  EXPECT_FALSE(CIPv6Util::SendUDPTo(u"x", nullptr, 0, port, u"", 0));
  EXPECT_EQ(ketrel_test::OpenDescriptors(), before);
  close(receiver);
}

TEST(SendTextAllTest, SendsEveryByteOfALargeText) {
  TcpPair pair;
  ASSERT_GE(pair.client, 0);
  ASSERT_GE(pair.server, 0);
  int small = 4096;
  // The send buffer is kept far below the size of the text, so the bytes move in many rounds while
  // the reader thread drains the other end.
  setsockopt(pair.client, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
  std::u16string text;
  // These letters take one byte each, so with the last character the text has 600001 characters
  // but 600003 bytes; the returned count is in bytes.
  for (int i = 0; i < 600000; ++i) text += static_cast<char16_t>(u'A' + i % 26);
  text += u"\uAC00";  // three UTF-8 bytes at the end
  std::string received;
  std::thread reader([&] {
    char buffer[1000];
    ssize_t n;
    while ((n = recv(pair.server, buffer, sizeof(buffer), 0)) > 0) {
      received.append(buffer, static_cast<size_t>(n));
    }
  });
  CString whole{std::u16string_view(text)};
  int sent = CIPv6Util::SendTextAll(pair.client, whole, true);
  // Ending the stream makes the reader's recv return 0. Without it the loop would keep waiting and
  // join would not return.
  shutdown(pair.client, SHUT_WR);
  reader.join();
  EXPECT_EQ(sent, 600003);
  ASSERT_EQ(received.size(), 600003u);
  EXPECT_EQ(received.substr(0, 3), "ABC");
  EXPECT_EQ(received.substr(600000), "\xEA\xB0\x80");
}

// A peer that never reads: the first send times out after a part of the text
// was queued and reports that part; the loop goes on, the next send times out
// with nothing accepted, and the whole call fails instead of reporting a part.
TEST(SendTextAllTest, PartialSendIsNotReportedAsDone) {
  TcpPair pair;
  // 50000 microseconds: each blocked send gives up after 50 ms.
  timeval timeout = {0, 50000};
  setsockopt(pair.client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
  CString big{std::u16string_view(std::u16string(16 << 20, u'x'))};
  EXPECT_EQ(CIPv6Util::SendTextAll(pair.client, big, true), -1);
}

TEST(SendTextAllTest, AnsiFormAndAClosedPeer) {
  TcpPair pair;
  CString text = u"\uAC00b";
  EXPECT_EQ(CIPv6Util::SendTextAll(pair.client, text, false), 3);  // CP949 B0 A1 'b'
  char buffer[8];
  EXPECT_EQ(recv(pair.server, buffer, sizeof(buffer), 0), 3);
  EXPECT_EQ(std::string(buffer, 3),
            "\xB0\xA1"
            "b");
  close(pair.server);
  pair.server = -1;
  CString big{std::u16string_view(std::u16string(1 << 20, u'x'))};
  int result = 0;
  // The first send after the peer closes can still succeed, because the kernel learns of the reset
  // only afterwards. Up to four tries are allowed, stopping at the first negative result.
  for (int i = 0; i < 4 && result >= 0; ++i)
    result = CIPv6Util::SendTextAll(pair.client, big, true);
  EXPECT_EQ(result, -1);  // no SIGPIPE: a failure value
}

TEST(ReceiveTextAllTest, ReadsUntilThePeerCloses) {
  struct Case {
    std::string reply;
    bool utf8;
    std::u16string text;
  };
  const Case cases[] = {
      {"", true, u""},
      {"<ok/> \xEA\xB0\x80", true, u"<ok/> \uAC00"},
      {"\xB0\xA1", false, u"\uAC00"},  // ANSI (CP949)
      // The administrative event is ANSI text even with the UTF-8 flag.
      {"KAVUNE_ADMIN_EVENT \xB0\xA1", true, u"KAVUNE_ADMIN_EVENT \uAC00"},
      {std::string(3000, 'z'), true, std::u16string(3000, u'z')},
  };
  for (const Case& c : cases) {
    TcpPair pair;
    std::thread writer([&] {
      size_t sent = 0;
      // send may take only part of the reply, so the loop goes on from the offset reached. An
      // empty reply skips it, and the peer sees only the end of the stream.
      while (sent < c.reply.size()) {
        ssize_t n = send(pair.server, c.reply.data() + sent, c.reply.size() - sent, 0);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      shutdown(pair.server, SHUT_WR);
    });
    // The old content shows that the text is replaced, even when the reply is empty.
    CString text = u"old";
    // The result counts bytes received, not characters: the reply B0 A1 gives 2 although its text
    // is one character.
    EXPECT_EQ(CIPv6Util::ReceiveTextAll(pair.client, text, c.utf8),
              static_cast<int>(c.reply.size()));
    EXPECT_EQ(text.str(), c.text);
    writer.join();
  }
}

TEST(ReceiveTextAllTest, SilentPeerTimesOut) {
  TcpPair pair;
  CStrAnsi bytes;
  // Cleared first, so that the timeout code checked below can only come from this receive.
  SetLastError(0);
  EXPECT_EQ(ketrel::ReceiveAll(pair.client, bytes, 100, 1000), -1);
  EXPECT_EQ(GetLastError(), 10060u);  // WSAETIMEDOUT
}

TEST(ReceiveTextAllTest, ReplyOverTheLimitIsAFailure) {
  TcpPair pair;
  std::string reply(5000, 'q');
  ASSERT_EQ(send(pair.server, reply.data(), reply.size(), 0), 5000);
  shutdown(pair.server, SHUT_WR);
  CStrAnsi bytes;
  EXPECT_EQ(ketrel::ReceiveAll(pair.client, bytes, 2000, 4096), -1);
  // The limit is inclusive: 4096 bytes against a limit of 4096 arrive whole, while the 5000 bytes
  // above gave -1.
  TcpPair exact;
  ASSERT_EQ(send(exact.server, reply.data(), 4096, 0), 4096);
  shutdown(exact.server, SHUT_WR);
  CStrAnsi all;
  EXPECT_EQ(ketrel::ReceiveAll(exact.client, all, 2000, 4096), 4096);
  EXPECT_EQ(all.GetLength(), 4096);
}

TEST(ReceiveTextAllTest, ShutdownWakesABlockedReceive) {
  TcpPair pair;
  std::thread blocked([&] {
    CString text;
    // After the shutdown the receive sees an end of stream, hence 0 and not -1. The thread need
    // not be blocked yet: a recv that starts later also returns 0 at once.
    EXPECT_EQ(CIPv6Util::ReceiveTextAll(pair.client, text, true), 0);
  });
  // The owner wakes the receive by shutting the socket down.
  shutdown(pair.client, SHUT_RDWR);
  blocked.join();
}

TEST(SetBlockingTest, SwitchesNonBlockingMode) {
  int s = ketrel_test::LoopbackUdp();
  EXPECT_EQ(CIPv6Util::setBlocking(s, false), 0);
  EXPECT_NE(fcntl(s, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(CIPv6Util::setBlocking(s, true), 0);
  EXPECT_EQ(fcntl(s, F_GETFL) & O_NONBLOCK, 0);
  close(s);
  EXPECT_EQ(CIPv6Util::setBlocking(s, true), -1);
}

TEST(AddressTextTest, TestsAndUriForm) {
  struct Case {
    const char16_t* text;
    bool ipv6;
    bool ip;
    const char16_t* uri;
  };
  // The tests look at the form of a text and are loose: abc:def and 1.2.3.4.5 pass, while the g in
  // ::g and the zone suffix after % fail. Brackets go with the IPv6 result, so the other texts
  // come back unchanged.
  const Case cases[] = {
      {u"fe80::1", true, true, u"[fe80::1]"},
      {u"10.0.0.1", false, true, u"10.0.0.1"},
      {u"abc:def", true, true, u"[abc:def]"},
      {u"::g", false, false, u"::g"},
      {u"1.2.3.4.5", false, true, u"1.2.3.4.5"},
      {u"", false, false, u""},
      {u"fe80::1%eth0", false, false, u"fe80::1%eth0"},
      {u"host.example", false, false, u"host.example"},
      {u"2001:db8::/32", true, true, u"[2001:db8::/32]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CIPv6Util::IsIPv6(c.text), c.ipv6) << CString(c.text).GetLength();
    EXPECT_EQ(CIPv6Util::IsIPAddr(c.text), c.ip);
    EXPECT_EQ(CIPv6Util::toSipUriAddr(c.text).str(), std::u16string(c.uri));
  }
  EXPECT_FALSE(CIPv6Util::IsIPv6(nullptr));
  EXPECT_FALSE(CIPv6Util::IsIPAddr(nullptr));
  EXPECT_FALSE(CIPv6Util::hasIPv6(nullptr));
  EXPECT_EQ(CIPv6Util::Format(u"%s:%d", u"h", 5060).str(), u"h:5060");
}

TEST(LocalAddressTest, UsableAddressesAreJoined) {
  CString out = u"untouched";
  const unsigned int loopback_only[] = {0x7F000001, 0x00000000};
  EXPECT_EQ(ketrel::JoinUsableAddresses(loopback_only, 2, out), 0);
  EXPECT_EQ(out.str(), u"untouched");
  const unsigned int mixed[] = {0x0A000005, 0x7F000001, 0xC0A80100, 0xAC100009, 0xFF000001};
  EXPECT_EQ(ketrel::JoinUsableAddresses(mixed, 5, out), 2);
  EXPECT_EQ(out.str(), u"10.0.0.5;172.16.0.9");
}

// The host's own interfaces: whatever they are, the two forms agree.
TEST(LocalAddressTest, InterfacesAreEnumerated) {
  CString all = u"before";
  int count = CIPv6Util::getLocalIPAll(all);
  ASSERT_GE(count, 0);
  CString first = CIPv6Util::getLocalIP();
  if (count == 0) {
    EXPECT_EQ(all.str(), u"before");
    EXPECT_TRUE(first.IsEmpty());
  } else {
    int position = 0;
    EXPECT_EQ(first, all.Tokenize(u";", position));
    // Remove returns how many separators it took out, one fewer than the addresses. It changes the
    // text, so the first address is cut off before it.
    EXPECT_EQ(all.Remove(u';'), count - 1);
  }
}

TEST(ErrorTextTest, SystemTexts) {
  CString text = CIPv6Util::getErrorMessage(10048);  // WSAEADDRINUSE
  EXPECT_FALSE(text.IsEmpty());
  // The text must not end in a space, which system messages can carry before their line end.
  EXPECT_NE(text[text.GetLength() - 1], u' ');
  EXPECT_TRUE(CIPv6Util::getErrorMessage(99999).IsEmpty());
  SetLastError(10061);
  EXPECT_EQ(CIPv6Util::getLastErrorMessage(), CIPv6Util::getErrorMessage(10061));
  EXPECT_TRUE(CIPv6Util::IsHigherW2K());
}

}  // namespace
