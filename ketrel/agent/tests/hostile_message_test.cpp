// Hostile messages through the real receive paths (server socket, dispatch
// thread, message core) over loopback UDP and TCP: XML bombs in a MESSAGE
// body, To values an answer must keep byte for byte, a CANCEL whose To holds
// an escaped NUL, and headers whose typed fields are wrong.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ketrel/agent/tests/core_server_fixture.h"
#include "ketrel/agent/tests/peer_test_support.h"
#include "ketrel/agent/tests/transport_test_support.h"
#include "platform/net/winsock.h"
#include "platform/testing/printable.h"

namespace {

using ketrel_test::OwnLoopback;
enum class Transport { kUdp, kTcp };

constexpr auto kBound = std::chrono::seconds(20);

using platform::testing::Printable;

// The byte count a message's head announces; 0 without Content-Length.
size_t AnnouncedLength(const std::string& head) {
  for (const char* name : {"\r\nContent-Length:", "\r\nl:"}) {
    const size_t at = head.find(name);
    if (at != std::string::npos) return std::stoul(head.substr(at + strlen(name)));
  }
  return 0;
}

// One peer of the server socket, on its own loopback socket.
class Peer {
 public:
  Peer(Transport transport, CSrvSocket& server) : transport_(transport) {
    if (transport == Transport::kUdp) {
      socket_ = ketrel_test::UdpSocket();
      server_port_ = server.GetUdpPort();
    } else {
      socket_ = ketrel_test::TcpConnect(server.GetTcpPort());
      server_port_ = server.GetTcpPort();
    }
    port_ = ketrel_test::LocalPort(socket_);
  }
  ~Peer() { closesocket(socket_); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool ok() const { return socket_ != INVALID_SOCKET; }
  const char* ViaTransport() const { return transport_ == Transport::kUdp ? "UDP" : "TCP"; }

  // A request from this peer: the usual headers with `to` (a whole line),
  // then `extra` lines and the body with its Content-Length.
  std::string Request(const std::string& method, const std::string& call_id,
                      const std::string& branch, const std::string& to,
                      const std::string& extra = "", const std::string& body = "",
                      int cseq = 1) const {
    return method + " sip:alice@" + OwnLoopback() + ":" + std::to_string(server_port_) +
           " SIP/2.0\r\n" + "Via: SIP/2.0/" + ViaTransport() + " " + OwnLoopback() + ":" +
           std::to_string(port_) + ";branch=z9hG4bK" + branch + "\r\n" +
           "Max-Forwards: 70\r\n"
           "From: Bob <sip:bob@" +
           OwnLoopback() + ">;tag=9fxced76sl\r\n" + to + "Call-ID: " + call_id + "\r\n" +
           "CSeq: " + std::to_string(cseq) + " " + method + "\r\n" + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  bool Send(const std::string& bytes) {
    return transport_ == Transport::kUdp ? ketrel_test::SendUdp(socket_, server_port_, bytes)
                                         : ketrel_test::SendTcp(socket_, bytes);
  }

  // The next whole message the server sends this peer; "" when none comes
  // within the bound.
  std::string Next() {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    for (;;) {
      if (transport_ == Transport::kTcp) {
        const size_t end = stream_.find("\r\n\r\n");
        if (end != std::string::npos) {
          const size_t total = end + 4 + AnnouncedLength(stream_.substr(0, end + 2));
          if (stream_.size() >= total) {
            std::string message = stream_.substr(0, total);
            stream_.erase(0, total);
            return message;
          }
        }
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::string();
      pollfd p{socket_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      std::vector<char> buffer(65536);
      const ssize_t n = recv(socket_, buffer.data(), buffer.size(), 0);
      if (n <= 0) return std::string();
      if (transport_ == Transport::kUdp) return std::string(buffer.data(), static_cast<size_t>(n));
      stream_.append(buffer.data(), static_cast<size_t>(n));
    }
  }

  // The next message holding every one of `parts`; the ones before it are
  // kept in `skipped`. "" when none comes within the bound.
  std::string NextWith(const std::vector<std::string>& parts) {
    for (;;) {
      std::string message = Next();
      if (message.empty()) return message;
      bool all = true;
      for (const std::string& part : parts) all = all && message.find(part) != std::string::npos;
      if (all) return message;
      skipped.push_back(message);
    }
  }

  std::vector<std::string> skipped;

 private:
  Transport transport_;
  SOCKET socket_ = INVALID_SOCKET;
  int server_port_ = 0;
  int port_ = 0;
  std::string stream_;
};

class HostileMessageTest
    : public ketrel_test::CoreOnServerTest<::testing::TestWithParam<Transport>> {
 protected:
  // Whether the core still answers: PRACK, which it does not support, gets 405.
  void ExpectStillAnswering(Peer& peer, const std::string& call_id) {
    ASSERT_TRUE(peer.Send(
        peer.Request("PRACK", call_id, call_id, "To: <sip:alice@" + OwnLoopback() + ">\r\n")));
    const std::string answer = peer.NextWith({"Call-ID: " + call_id + "\r\n"});
    EXPECT_EQ(answer.rfind("SIP/2.0 405 ", 0), 0u) << Printable(answer);
  }
};

// Markup that a separate scan could misread as opening or hiding elements,
// before the nested elements of each bomb.
const char* const kBombPrefixes[] = {
    "", "<![x>", "<?-- >", "<!-- <x> -->", "<?xml version='1.0'?>", "<r a='>'>",
    "<r><![CDATA[<b>]]>",
};

TEST_P(HostileMessageTest, AnXmlBombInAMessageBodyLeavesTheCoreAnswering) {
  Peer peer(GetParam(), server_);
  ASSERT_TRUE(peer.ok());
  // A datagram holds at most 65000 bytes; a stream takes the full bomb.
  const int depth = GetParam() == Transport::kUdp ? 20000 : 40000;
  int row = 0;
  for (const char* prefix : kBombPrefixes) {
    SCOPED_TRACE(prefix);
    std::string body = prefix;
    for (int i = 0; i < depth; ++i) body += "<a>";
    const std::string call_id = "bomb" + std::to_string(row++);
    ASSERT_TRUE(peer.Send(peer.Request("MESSAGE", call_id, call_id,
                                       "To: <sip:alice@" + OwnLoopback() + ">\r\n",
                                       "Content-Type: application/xml\r\n", body)));
    ExpectStillAnswering(peer, "alive" + call_id);
  }
}

// To values whose parameters and escapes an answer must keep as they arrived.
struct ToRow {
  const char* name;
  std::string value;
};

const std::string kNulName("\"Al\\\0ce\"", 8);   // "Al\<NUL>ce"
const std::string kBelName("\"Al\\\x07" "ce\"", 8);  // "Al\<BEL>ce"

const ToRow kToRows[] = {
    {"header parameters", "\"Bob\" <sip:bob@" + OwnLoopback() + ";user=phone>;x-param=1"},
    {"escaped NUL", kNulName + " <sip:alice@" + OwnLoopback() + ">;x=\"a,b\""},
    {"escaped BEL", kBelName + " <sip:alice@" + OwnLoopback() + ">"},
    {"bare URI with a flag parameter", "sip:alice@" + OwnLoopback() + ";lr"},
};

// Each row comes from a peer of its own (over TCP, a connection of its own).
TEST_P(HostileMessageTest, AnswersAppendTheToTagToTheReceivedTo) {
  int row_number = 0;
  for (const ToRow& row : kToRows) {
    SCOPED_TRACE(row.name);
    Peer peer(GetParam(), server_);
    ASSERT_TRUE(peer.ok());
    const std::string call_id = "totag" + std::to_string(row_number++);
    ASSERT_TRUE(peer.Send(peer.Request("PRACK", call_id, call_id, "To: " + row.value + "\r\n")));
    const std::string answer = peer.NextWith({"Call-ID: " + call_id + "\r\n"});
    ASSERT_EQ(answer.rfind("SIP/2.0 405 ", 0), 0u) << Printable(answer);
    const std::string sent_to = "\r\nTo: " + row.value + ";tag=";
    const size_t at = answer.find(sent_to);
    ASSERT_NE(at, std::string::npos) << Printable(answer);
    const size_t line_end = answer.find("\r\n", at + 2);
    EXPECT_EQ(answer.substr(at + sent_to.size(), line_end - at - sent_to.size()).find(';'),
              std::string::npos)
        << Printable(answer);
  }
}

// A To with no place for a tag (an empty tag, an unclosed "<", an open quoted
// string) is refused with 400, its To sent back as received and no tag added.
TEST_P(HostileMessageTest, AToWithNoPlaceForATagIsRefused400) {
  const std::string uri = "sip:alice@" + OwnLoopback();
  const ToRow rows[] = {
      {"empty tag", "<" + uri + ">;tag="},
      {"tag without a value", "<" + uri + ">;x=1;tag"},
      {"tag that is no token", "<" + uri + ">;tag=\"a b\""},
      {"no closing bracket", "<" + uri},
      {"no closing bracket before parameters", "Alice <" + uri + ";x=1"},
      {"open quoted parameter", "<" + uri + ">;x=\"a"},
      {"open quoted parameter after an escape", "<" + uri + ">;x=\"a\\\""},
  };
  int row_number = 0;
  for (const ToRow& row : rows) {
    SCOPED_TRACE(row.name);
    Peer peer(GetParam(), server_);
    ASSERT_TRUE(peer.ok());
    const std::string call_id = "notag" + std::to_string(row_number++);
    // The To comes after the headers a refusal needs.
    ASSERT_TRUE(peer.Send(peer.Request("INVITE", call_id, call_id, "",
                                       "Contact: <sip:bob@" + OwnLoopback() + ">\r\nTo: " +
                                           row.value + "\r\n")));
    const std::string answer = peer.NextWith({"Call-ID: " + call_id + "\r\n"});
    EXPECT_EQ(answer.rfind("SIP/2.0 400 ", 0), 0u) << Printable(answer);
    EXPECT_NE(answer.find("\r\nTo: " + row.value + "\r\n"), std::string::npos)
        << Printable(answer);
  }
}

TEST_P(HostileMessageTest, ACancelIsAnswered200And487WhateverItsToHolds) {
  int row_number = 0;
  for (const ToRow& row : kToRows) {
    SCOPED_TRACE(row.name);
    Peer peer(GetParam(), server_);
    ASSERT_TRUE(peer.ok());
    const std::string call_id = "cancel" + std::to_string(row_number++);
    const std::string to = "To: " + row.value + "\r\n";
    ASSERT_TRUE(peer.Send(peer.Request("INVITE", call_id, call_id, to,
                                       "Contact: <sip:bob@" + OwnLoopback() + ">\r\n")));
    ASSERT_TRUE(peer.Send(peer.Request("CANCEL", call_id, call_id, to)));
    const std::string cancelled =
        peer.NextWith({"SIP/2.0 200 ", "Call-ID: " + call_id + "\r\n", "CSeq: 1 CANCEL\r\n"});
    EXPECT_FALSE(cancelled.empty());
    const std::string terminated =
        peer.NextWith({"SIP/2.0 487 ", "Call-ID: " + call_id + "\r\n", "CSeq: 1 INVITE\r\n"});
    EXPECT_FALSE(terminated.empty());
    EXPECT_NE(terminated.find("\r\nTo: " + row.value + ";tag="), std::string::npos)
        << Printable(terminated);
  }
}

// Requests whose typed fields would be wrong are refused: answered 400 when
// the headers an answer needs are sound, else dropped; either way the core goes
// on answering, and nothing is answered to a port the request did not name.
TEST_P(HostileMessageTest, WronglyTypedHeadersAreRefused) {
  const std::string to = "To: <sip:alice@" + OwnLoopback() + ">\r\n";
  const struct {
    const char* name;
    std::string to;
    std::string extra;
    std::string from;  // replaces the From line when given
    std::string via_port;  // replaces the Via port when given
    bool answered;
  } rows[] = {
      {"To with two values",
       "To: <sip:alice@" + OwnLoopback() + ">, <sip:eve@" + OwnLoopback() + ">;tag=9\r\n", "", "",
       "", false},
      {"To with a port past 65535", "To: <sip:alice@" + OwnLoopback() + ":99999>\r\n", "", "", "",
       false},
      {"To with a port that is no number", "To: <sip:alice@" + OwnLoopback() + ":abc>\r\n", "", "",
       "", false},
      {"From with two values", to, "",
       "From: <sip:bob@" + OwnLoopback() + ">;tag=1, <sip:mallory@192.0.2.66>;tag=2", "", false},
      {"Via with a port past 65535", to, "", "", "99999", false},
      {"Contact with a port that is no number", to,
       "Contact: <sip:eve@" + OwnLoopback() + ":abc>\r\n", "", "", true},
      {"a header line without a colon", to, "X-Note 1\r\n", "", "", true},
  };
  int row_number = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Peer peer(GetParam(), server_);
    ASSERT_TRUE(peer.ok());
    const std::string call_id = "typed" + std::to_string(row_number++);
    std::string request = peer.Request("INVITE", call_id, call_id, row.to, row.extra);
    if (!row.from.empty()) {
      const size_t at = request.find("From: ");
      request.replace(at, request.find("\r\n", at) - at, row.from);
    }
    if (!row.via_port.empty()) {
      const size_t colon = request.find(':', request.find("Via: SIP/2.0/") + 20);
      request.replace(colon + 1, request.find(';', colon) - colon - 1, row.via_port);
    }
    ASSERT_TRUE(peer.Send(request));
    if (row.answered) {
      const std::string answer = peer.NextWith({"Call-ID: " + call_id + "\r\n"});
      EXPECT_EQ(answer.rfind("SIP/2.0 400 ", 0), 0u) << Printable(answer);
      continue;
    }
    // Over TCP a refused message may end the connection; the core answers
    // a new one.
    Peer next(GetParam(), server_);
    ASSERT_TRUE(next.ok());
    ExpectStillAnswering(next, "after" + call_id);
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, HostileMessageTest,
                         ::testing::Values(Transport::kUdp, Transport::kTcp),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                           return info.param == Transport::kUdp ? std::string("Udp")
                                                                : std::string("Tcp");
                         });

}  // namespace

namespace {

// A stream peer on its own loopback address whose first request announces its
// body length on a folded line: the stream is framed as the parser reads the
// length, so the request after it on the same connection is answered too.
TEST(StreamFramingTest, AFoldedContentLengthFramesTheBodyAndTheNextRequestIsAnswered) {
  CSipConfig config;
  BasicOperator core;
  CSrvSocket server(&core, false);
  core.SetConfig(&config);
  core.SetConnManager(server.GetManager());
  server.SetConfig(&config);
  const std::string server_address = ketrel_test::OwnLoopback(5);
  const std::string peer_address = ketrel_test::OwnLoopback(6);
  ASSERT_TRUE(ketrel_test::StartOnFreePort(server, server_address));

  const SOCKET s =
      ketrel_test::ConnectStream(peer_address.c_str(), server_address.c_str(), server.GetTcpPort());
  ASSERT_NE(s, INVALID_SOCKET);
  const std::string via = "Via: SIP/2.0/TCP " + peer_address + ":" +
                          std::to_string(ketrel_test::LocalPort(s)) + ";branch=z9hG4bK";
  auto request = [&](const std::string& call_id, const std::string& length_lines,
                     const std::string& body) {
    return "PRACK sip:alice@" + server_address + " SIP/2.0\r\n" + via + call_id +
           "\r\nMax-Forwards: 70\r\nFrom: <sip:bob@" + peer_address + ">;tag=1\r\n" +
           "To: <sip:alice@" + server_address + ">\r\nCall-ID: " + call_id +
           "\r\nCSeq: 1 PRACK\r\n" + length_lines + "\r\n" + body;
  };
  // The body looks like a request of its own: framed wrongly, it would be one.
  const std::string inner = request("inner", "Content-Length: 0\r\n", "");
  ASSERT_TRUE(ketrel_test::SendTcp(
      s, request("folded", "Content-Length:\r\n " + std::to_string(inner.size()) + "\r\n", inner) +
             request("next", "Content-Length: 0\r\n", "")));

  std::string stream;
  ketrel_test::ReadUntil(s, stream, "Call-ID: next\r\n", 20);
  EXPECT_NE(stream.find("Call-ID: folded\r\n"), std::string::npos) << Printable(stream);
  EXPECT_NE(stream.find("Call-ID: next\r\n"), std::string::npos) << Printable(stream);
  EXPECT_EQ(stream.find("Call-ID: inner\r\n"), std::string::npos) << Printable(stream);
  closesocket(s);
  server.Stop();
  core.ClearTables();
}

}  // namespace
