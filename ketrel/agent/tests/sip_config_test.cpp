// The settings object: defaults, address texts and identities, Call-IDs,
// challenges, option tags and event packages, extra headers, local addresses.
#include <gtest/gtest.h>

#include <string>

#include "ketrel/agent/local_addr_list.h"
#include "ketrel/agent/sip_config.h"
#include "ketrel/agent/sip_event_types.h"
#include "ketrel/agent/sip_param.h"
#include "ketrel/agent/sip_transaction.h"
#include "ketrel/agent/sip_transaction_table.h"
#include "ketrel/message/sip_authentication.h"
#include "ketrel/support/ip_util.h"
#include "platform/base/cstring.h"
#include "platform/base/time.h"

namespace {

// Expectations compare UTF-8 text, because a failing gtest comparison then prints readable strings
// rather than lists of UTF-16 units.
std::string U8(const CString& text) { return platform::ToUtf8(text); }
std::string U8(const WCHAR* text) { return platform::ToUtf8(CString(text)); }

// 0x0FFFFFFF has its lowest 28 bits set, so the auto actions 0x1 and 0x2 that the server mode test
// looks at both start switched on. The extra tables (events, option tags) start empty, and their
// texts are empty rather than null.
TEST(SipConfigTest, StartsWithTheDefaults) {
  CSipConfig config;
  EXPECT_EQ(config.GetRecvPort(), 5060);
  EXPECT_EQ(config.GetPeerRecvPort(), 5060);
  EXPECT_EQ(config.GetExpires(), 7200);
  EXPECT_EQ(config.GetRetryAfter(), 600);
  EXPECT_EQ(config.GetMinSE(), -1);
  EXPECT_TRUE(config.IsCallAccept());
  EXPECT_FALSE(config.IsServerMode());
  EXPECT_EQ(config.GetTransportType(), SIP_TRANSPORT_UDP);
  EXPECT_EQ(config.GetAutoAction(), 0x0FFFFFFF);
  // The bits are asked one at a time, so one that is missing cannot hide behind the others.
  // 0x40000000 is bit 30, far above the other three, and would show a default that covers the low
  // bits alone.
  for (int bits : {1, 2, 4, 0x40000000}) EXPECT_TRUE(config.IsListenMode(bits));
  EXPECT_EQ(U8(config.GetAllow()), U8(SIP_DEFAULT_ALLOW_TEXT));
  EXPECT_EQ(config.GetSupportedEventCount(), 0);
  EXPECT_EQ(config.GetOptionTagCount(), 0);
  EXPECT_EQ(U8(config.GetAllowEvents()), "");
  EXPECT_NE(config.GetSubscriptionTable(), nullptr);
  EXPECT_EQ(config.GetRefreshMargin(), 30);

  // The local address is the host's first usable address; the identity is it.
  CString all;
  CString first;
  if (CIPv6Util::getLocalIPAll(all) > 0) first = all.Left(all.Find(u';') < 0 ? all.GetLength()
                                                                            : all.Find(u';'));
  EXPECT_EQ(U8(config.GetLocalAddr()), U8(first));
  EXPECT_EQ(U8(config.GetMySID()), U8(first));
  EXPECT_EQ(U8(config.GetMyDisplayName()), "");
}

// The contact takes the user from the identity but the host from the local address: "alice@pbx" on
// "pc1" becomes alice@pc1. An identity without '@' gives no user part. UDP adds no transport
// parameter, an IPv6 address gets brackets, and the extra parameters go behind the closing '>',
// where they belong to the contact and not to the URI.
TEST(SipConfigTest, ContactFollowsAddressIdentityTransportAndParameters) {
  struct Row {
    const char16_t* address;
    const char16_t* identity;  // null: the identity follows the address
    SIP_TRANSPORT_TYPE transport;
    const char16_t* parameters;
    const char* contact;
  };
  const Row rows[] = {
      {u"10.1.2.3", nullptr, SIP_TRANSPORT_UDP, u"", "<sip:10.1.2.3:5060>"},
      {u"pc1", u"alice@pbx", SIP_TRANSPORT_TCP, u"", "<sip:alice@pc1:5060;transport=tcp>"},
      {u"pc1", u"alice@pbx", SIP_TRANSPORT_TCP, u";expires=60",
       "<sip:alice@pc1:5060;transport=tcp>;expires=60"},
      {u"10.1.2.3", nullptr, SIP_TRANSPORT_TLS, u"", "<sip:10.1.2.3:5060;transport=tls>"},
      {u"10.1.2.3", nullptr, SIP_TRANSPORT_SCTP, u"", "<sip:10.1.2.3:5060;transport=sctp>"},
      {u"fe80::1", nullptr, SIP_TRANSPORT_UDP, u"", "<sip:[fe80::1]:5060>"},
  };
  for (const Row& row : rows) {
    // Each row needs a fresh object. An identity set by one row would differ from the next row's
    // address, and SetLocalAddr would then leave it as it is, so the rows with a null identity
    // would fail.
    CSipConfig config;
    config.SetLocalAddr(row.address, false);
    if (row.identity != nullptr) config.SetMySID(row.identity);
    config.SetTransportType(row.transport);
    config.SetContactParam(row.parameters);
    EXPECT_EQ(U8(config.GetContactUri()), row.contact);
  }
}

TEST(SipConfigTest, ViaLineNamesTheTransportAndCarriesANewBranchEachTime) {
  CSipConfig config;
  config.SetLocalAddr(u"10.1.2.3", false);
  config.SetRecvPort(5070);
  // The line without its branch, and the branch.
  auto split = [](const std::string& line) {
    const size_t at = line.find(";branch=");
    // This has to be an EXPECT: gtest's ASSERT macros return without a value and do not compile in
    // a lambda that returns one.
    EXPECT_NE(at, std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    // The 8 skipped characters are ";branch=", and the 10 taken off the length are those 8 plus
    // the closing CR LF. For the first line the marker stands at 30 and the line has 63
    // characters, so 63 - 30 - 10 = 23 remain for the branch.
    return std::make_pair(line.substr(0, at), line.substr(at + 8, line.size() - at - 10));
  };
  auto first = split(U8(config.GetViaLine()));
  EXPECT_EQ(first.first, "Via: SIP/2.0/UDP 10.1.2.3:5070");
  config.SetTransportType(SIP_TRANSPORT_TCP);
  auto second = split(U8(config.GetViaLine()));
  EXPECT_EQ(second.first, "Via: SIP/2.0/TCP 10.1.2.3:5070");
  config.SetTransportType(static_cast<SIP_TRANSPORT_TYPE>(9));  // sent over TCP
  auto third = split(U8(config.GetViaLine()));
  EXPECT_EQ(third.first, "Via: SIP/2.0/TCP 10.1.2.3:5070");
  // The contact has to fall back to the same transport as the Via line, or the peer would be told
  // two different ways to reach this agent.
  EXPECT_EQ(U8(config.GetContactSuffix()), ";transport=tcp");
  for (const auto& line : {first, second, third}) {
    // SIP requires "z9hG4bK" at the start of a branch that is unique across transactions. rfind
    // with position 0 tests just the beginning of the text. The length of 23 is this 7 character
    // cookie plus 16 more characters.
    EXPECT_EQ(line.second.rfind("z9hG4bK", 0), 0u) << line.second;
    EXPECT_EQ(line.second.size(), 23u);
  }
  // Peers match a request to a transaction by its branch, so a repeated one would make a new
  // request look like a retransmission of the old one.
  EXPECT_NE(first.second, second.second);
  EXPECT_NE(second.second, third.second);
}

TEST(SipConfigTest, CallIdsAreDistinctMd5Digests) {
  CSipConfig config;
  CString first = config.NewCallId();
  CString second = config.NewCallId();
  EXPECT_NE(first, second);
  for (const CString& id : {first, second}) {
    // The length is asserted, not just expected, since the loop below indexes 32 characters and
    // must not run past a shorter text. 32 lower case hex digits are the 16 bytes of an MD5
    // digest.
    ASSERT_EQ(id.GetLength(), 32);
    for (int i = 0; i < 32; ++i) {
      WCHAR c = id[i];
      EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')) << U8(id);
    }
  }
}

// Two agents with the same address and port at the same tick: a Call-ID made
// from those alone would be foretold by anyone who knows them.
TEST(SipConfigTest, CallIdsAreNotForetoldByAddressPortCountAndTick) {
  // The manual clock stands still, both objects have the same default port and host address, and
  // both are asked for their first Call-ID. Whatever makes the two results differ must therefore
  // come from another source.
  platform::ManualClock clock;
  platform::SetClockForTesting(&clock);
  clock.SetTickMilliseconds(0x12345678);
  CSipConfig first;
  CSipConfig second;
  const CString a = first.NewCallId();
  const CString b = second.NewCallId();
  // The clock is a local variable, so it has to be taken out again before the test returns;
  // otherwise later code would read a destroyed object.
  platform::SetClockForTesting(nullptr);
  EXPECT_NE(a, b);
}

// A peer port of 5060 is SIP's default and is left out of the URI, while any other port in the
// table is appended. A target that already has a scheme keeps it as written, in upper case too,
// and gets no second one. The colons of an IPv6 target call for brackets, or its last group would
// read as a port.
TEST(SipConfigTest, RequestUriByPeerPort) {
  struct Row {
    const char16_t* target;
    int peer_port;
    const char* uri;
  };
  const Row rows[] = {
      {u"bob@pbx", 5060, "sip:bob@pbx"},         {u"bob@pbx", 5070, "sip:bob@pbx:5070"},
      {u"SIP:bob@pbx", 5070, "SIP:bob@pbx:5070"}, {u"sip:bob@pbx", 5060, "sip:bob@pbx"},
      {u"fe80::2", 5060, "sip:[fe80::2]"},
  };
  for (const Row& row : rows) {
    CSipConfig config;
    config.SetPeerRecvPort(row.peer_port);
    EXPECT_EQ(U8(config.MakeRequestUri(row.target)), row.uri);
  }
}

// Quotes are added when the name holds a blank. An empty and a null name give the same text, with
// no quotes and no blank left in front of the '<'.
TEST(SipConfigTest, NameAddressQuotesANameWithBlanks) {
  struct Row {
    const char16_t* name;
    const char* text;
  };
  const Row rows[] = {
      {u"Bob", "Bob <sip:a@b>"},
      {u"Bob Smith", "\"Bob Smith\" <sip:a@b>"},
      {u"", "<sip:a@b>"},
      {nullptr, "<sip:a@b>"},
  };
  CSipConfig config;
  for (const Row& row : rows) EXPECT_EQ(U8(config.MakeNameAddr(u"a@b", row.name)), row.text);
  config.SetMySID(u"alice@pbx");
  config.SetMyDisplayName(u"Alice");
  EXPECT_EQ(U8(config.GetOwnNameAddr()), "Alice <sip:alice@pbx>");
}

TEST(SipConfigTest, IdentityAndLocalAddressChanges) {
  CSipConfig config;
  // The list is a reference into the config, so the entries that SetMySID replaces or removes can
  // be checked below without fetching the list again.
  CLocalAddrList& list = config.GetLocalAddrList();
  config.SetLocalAddr(u"10.1.2.3", false);
  // The identity moves along with the address as long as the two are equal. Once SetMySID has made
  // them differ, a later SetLocalAddr leaves the identity alone, as the second half of the test
  // shows.
  EXPECT_EQ(U8(config.GetMySID()), "10.1.2.3");  // followed the address

  list.Load(u"alice@pbx");
  config.SetMySID(u"alice@pbx");
  EXPECT_TRUE(config.IsSelfAddress(u"alice@pbx"));
  config.SetMySID(u"bob@pbx");  // an '@' identity replaces its list entry
  EXPECT_TRUE(list.Contains(u"bob@pbx"));
  EXPECT_FALSE(list.Contains(u"alice@pbx"));
  config.SetMySID(u"10.9.9.9");  // without '@' the entry goes
  EXPECT_FALSE(list.Contains(u"bob@pbx"));

  config.SetLocalAddr(u"10.1.2.4", false);  // identity differs: it stays
  EXPECT_EQ(U8(config.GetLocalAddr()), "10.1.2.4");
  EXPECT_EQ(U8(config.GetMySID()), "10.9.9.9");
  EXPECT_TRUE(config.IsSelfAddress(u"10.9.9.9"));
  EXPECT_FALSE(config.IsSelfAddress(u"10.1.2.5"));
  EXPECT_FALSE(config.IsSelfAddress(nullptr));
}

// A nonce counts as issued once a challenge carrying it is written for an
// answer, not when it is merely configured.
TEST(SipConfigTest, TheChallengeTextIssuesItsNonce) {
  CSipConfig config;
  ASSERT_TRUE(config.GetChallenge(SIP_METHOD_REGISTER)
                  ->SetValues(u"pbx", u"config-issued-1", nullptr, nullptr, nullptr, u"auth"));
  // The challenge is written by hand here. Fetching it with GetAuthChallenge would already issue
  // the nonce, and the check that expects a refusal would fail.
  SipAuthentication client(CString(u"Digest realm=\"pbx\", nonce=\"config-issued-1\", qop=\"auth\""),
                           false);
  // With qop "auth" both the cnonce and the nonce count go into the digest, so they must be set
  // before credentials() computes it.
  client.cnonce = u"c9";
  client.nc = u"00000001";
  SipAuthentication received(
      client.credentials(u"alice", u"secret", u"REGISTER", u"sip:pbx", u"auth", nullptr), false);
  ASSERT_TRUE(received.isParsed());
  // The same credentials are checked twice with nothing but GetAuthChallenge in between, so the
  // change from refused to accepted is due to that call. authAccepted is not given the config, so
  // issued nonces are remembered outside it; the nonce text is one that no other test in this file
  // uses.
  EXPECT_FALSE(received.authAccepted(u"secret", u"REGISTER", nullptr));
  CString text;
  ASSERT_TRUE(config.GetAuthChallenge(text, SIP_METHOD_REGISTER));
  EXPECT_TRUE(received.authAccepted(u"secret", u"REGISTER", nullptr));
}

// Challenge values go out as escaped quoted strings: each reads back whole.
TEST(SipConfigTest, ChallengeValuesAreWrittenEscaped) {
  CSipConfig config;
  // The nonce holds text that would end its own quoted string and add a stale parameter if it were
  // written unescaped. The backslash at the end of the opaque value would in the same way escape
  // the closing quote and swallow the qop that follows.
  ASSERT_TRUE(config.GetChallenge(SIP_METHOD_REGISTER)
                  ->SetValues(u"p\"bx", u"n\", stale=\"TRUE", nullptr, u"o\\", nullptr,
                              u"auth"));
  CString text;
  ASSERT_TRUE(config.GetAuthChallenge(text, SIP_METHOD_REGISTER));
  EXPECT_EQ(U8(text),
            "Digest realm=\"p\\\"bx\",nonce=\"n\\\", stale=\\\"TRUE\",opaque=\"o\\\\\","
            "qop=\"auth\"");
  SipAuthentication read(text, false);
  ASSERT_TRUE(read.isParsed());
  EXPECT_EQ(U8(read.realm), "p\"bx");
  EXPECT_EQ(U8(read.nonce), "n\", stale=\"TRUE");
  // This is the proof that the quote inside the nonce stayed data: the text stale="TRUE" is part
  // of the nonce value and sets no flag.
  EXPECT_FALSE(read.stale);
  EXPECT_EQ(U8(read.opaque), "o\\");
}

TEST(SipConfigTest, ChallengesPerMethodFallBackToTheDefaultRecordAndCarryStaleOnce) {
  CSipConfig config;
  CString text;
  // Neither BYE nor the default record under SIP_METHOD_UNKNOWN has values yet, so there is no
  // challenge to write and the call fails.
  EXPECT_FALSE(config.GetAuthChallenge(text, SIP_METHOD_BYE));
  ASSERT_TRUE(config.GetChallenge(SIP_METHOD_UNKNOWN)
                  ->SetValues(u"pbx", u"n1", nullptr, u"op", u"MD5", u"auth"));
  ASSERT_TRUE(config.GetAuthChallenge(text, SIP_METHOD_BYE));
  // The domain was given as null and is left out altogether, not written as an empty value.
  EXPECT_EQ(U8(text), "Digest realm=\"pbx\",nonce=\"n1\",opaque=\"op\",algorithm=\"MD5\",qop=\"auth\"");

  config.SetStale();
  ASSERT_TRUE(config.GetAuthChallenge(text, SIP_METHOD_BYE));
  // ",stale=TRUE" has 11 characters, so this compares the very end of the text. The flag is used
  // up by the first text written after SetStale, and the second text no longer has it.
  EXPECT_EQ(U8(text).substr(U8(text).size() - 11), ",stale=TRUE");
  ASSERT_TRUE(config.GetAuthChallenge(text, SIP_METHOD_BYE));
  EXPECT_EQ(U8(text).find("stale"), std::string::npos);

  ASSERT_TRUE(config.GetChallenge(SIP_METHOD_INVITE)
                  ->SetValues(u"r2", u"n2", u"sip:d", nullptr, nullptr, nullptr));
  ASSERT_TRUE(config.GetAuthChallenge(text, SIP_METHOD_INVITE));
  // A method's own record is used whole. The opaque and algorithm values of the default record do
  // not fill the gaps left by the nulls here.
  EXPECT_EQ(U8(text), "Digest realm=\"r2\",nonce=\"n2\",domain=\"sip:d\"");
  config.GetChallenge(SIP_METHOD_INVITE)->UpdateNonce(u"n3");
  ASSERT_TRUE(config.GetAuthChallenge(text, SIP_METHOD_INVITE));
  EXPECT_EQ(U8(text), "Digest realm=\"r2\",nonce=\"n3\",domain=\"sip:d\"");

  // Refused values keep the previous ones; a cleared record no longer counts.
  EXPECT_FALSE(config.GetChallenge(SIP_METHOD_INVITE)->SetValues(u"r9", u"", u"", u"", u"", u""));
  EXPECT_FALSE(config.GetChallenge(SIP_METHOD_INVITE)->SetValues(nullptr, u"n", u"", u"", u"", u""));
  // The first refused call had a good realm, "r9", with an empty nonce. The realm is still "r2",
  // so the values must be checked before any of them is stored.
  EXPECT_EQ(U8(config.GetChallenge(SIP_METHOD_INVITE)->GetRealm()), "r2");
  config.GetChallenge(SIP_METHOD_INVITE)->Clear();
  ASSERT_TRUE(config.GetAuthChallenge(text, SIP_METHOD_INVITE));
  EXPECT_NE(U8(text).find("realm=\"pbx\""), std::string::npos);

  // A method outside the table has no record, so callers of GetChallenge must be ready for null.
  // GetAuthChallenge instead falls back to the default record for the same value.
  EXPECT_EQ(config.GetChallenge(static_cast<SIP_METHOD_TYPE>(15)), nullptr);
  ASSERT_TRUE(config.GetAuthChallenge(text, static_cast<SIP_METHOD_TYPE>(15)));  // record 0
}

// The tags are joined by commas in the order they were added. Removing the first of "timer,100rel"
// has to take its comma along, leaving "100rel". Adding a tag twice, removing an absent one and
// values outside the range (16 and -1) return false and leave the text as it was.
TEST(SipConfigTest, OptionTagsBuildTheSupportedText) {
  CSipConfig config;
  EXPECT_FALSE(config.FindOptionTag(u"timer"));
  EXPECT_TRUE(config.AddOptionTag(SIP_OPTION_TAG_TIMER));
  EXPECT_FALSE(config.AddOptionTag(SIP_OPTION_TAG_TIMER));
  EXPECT_EQ(U8(config.GetSupported()), "timer");
  EXPECT_TRUE(config.AddOptionTag(SIP_OPTION_TAG_100REL));
  EXPECT_EQ(U8(config.GetSupported()), "timer,100rel");
  EXPECT_TRUE(config.FindOptionTag(u"100rel"));
  EXPECT_EQ(config.GetOptionTagCount(), 2);
  EXPECT_TRUE(config.RemoveOptionTag(SIP_OPTION_TAG_TIMER));
  EXPECT_EQ(U8(config.GetSupported()), "100rel");
  EXPECT_FALSE(config.RemoveOptionTag(SIP_OPTION_TAG_TIMER));
  EXPECT_FALSE(config.AddOptionTag(static_cast<SIP_OPTION_TAG>(16)));
  EXPECT_FALSE(config.AddOptionTag(static_cast<SIP_OPTION_TAG>(-1)));
  EXPECT_TRUE(config.AddOptionTag(SIP_OPTION_TAG_TDIALOG));
  EXPECT_EQ(U8(config.GetSupported()), "100rel,tdialog");
}

// Tags and event packages must be looked up separately: the object has a package called "presence"
// but no tags, so a tag search for that word finds nothing.
TEST(SipConfigTest, NoOptionTagsMeansNoneFoundEvenWithEventPackages) {
  CSipConfig config;
  ASSERT_TRUE(config.AppendSupportedEvent(SIP_EVENT_TYPE_PRESENCE, 60, 3600, nullptr));
  EXPECT_FALSE(config.FindOptionTag(u"presence"));
  EXPECT_FALSE(config.RemoveOptionTag(SIP_OPTION_TAG_TIMER));
}

TEST(SipConfigTest, SupportedEventPackages) {
  CSipConfig config;
  EXPECT_FALSE(config.AppendSupportedEvent(SIP_EVENT_TYPE_UNKNOWN, 60, 3600, u"x"));
  // A user-defined package has no name of its own, so it is refused when none is given. The
  // built-in packages below take null and use their standard names.
  EXPECT_FALSE(config.AppendSupportedEvent(SIP_EVENT_TYPE_USER3, 60, 3600, nullptr));
  EXPECT_FALSE(config.AppendSupportedEvent(static_cast<SIP_EVENT_TYPE>(13), 60, 3600, u"x"));
  EXPECT_EQ(config.GetSupportedEventCount(), 0);

  // A maximum of 30 under a minimum of 120 cannot hold, so it is replaced by 3600. The 600 given
  // for refer lies above its minimum of 60 and is kept.
  ASSERT_TRUE(config.AppendSupportedEvent(SIP_EVENT_TYPE_PRESENCE, 120, 30, nullptr));
  SIP_EVENT_TYPE_ROW* presence = config.FindSupportedEvent(u"presence");
  ASSERT_NE(presence, nullptr);
  EXPECT_EQ(presence->minExpires, 120);
  EXPECT_EQ(presence->maxExpires, 3600);
  ASSERT_TRUE(config.AppendSupportedEvent(SIP_EVENT_TYPE_REFER, 60, 600, nullptr));
  EXPECT_EQ(U8(config.GetAllowEvents()), "presence,refer");
  EXPECT_EQ(config.FindSupportedEvent(u"refer")->maxExpires, 600);
  EXPECT_EQ(config.FindSupportedEvent(u"Presence"), nullptr);  // case counts

  // A name of 100 characters is stored cut to its first 63, and the package is accepted all the
  // same.
  std::u16string long_name(100, u'n');
  ASSERT_TRUE(config.AppendSupportedEvent(SIP_EVENT_TYPE_USER1, 60, 3600, long_name.c_str()));
  EXPECT_EQ(U8(config.GetAllowEvents()), "presence,refer," + std::string(63, 'n'));
  EXPECT_TRUE(config.HasSupportedEvent(SIP_EVENT_TYPE_USER1));
  EXPECT_FALSE(config.HasSupportedEvent(SIP_EVENT_TYPE_PRESENCE_WINFO));

  config.ClearSupportedEvents();
  EXPECT_EQ(config.GetSupportedEventCount(), 0);
  EXPECT_EQ(U8(config.GetAllowEvents()), "");
  EXPECT_EQ(config.FindSupportedEvent(u"presence"), nullptr);
}

TEST(SipConfigTest, ExtraHeadersByMethod) {
  CSipConfig config;
  config.ClearHeaders(nullptr, SIP_METHOD_UNKNOWN);  // no list yet: nothing
  // A header appended under SIP_METHOD_UNKNOWN goes into both the REGISTER and the INVITE text
  // below, whereas one appended under a method goes out with that method alone.
  config.AppendHeader(u"Subject", u"hi", SIP_METHOD_UNKNOWN);
  config.AppendHeader(u"Organization", u"acme", SIP_METHOD_REGISTER);
  CString reg;
  config.AppendExtraHeaders(reg, SIP_METHOD_REGISTER);
  EXPECT_EQ(U8(reg), "Organization: acme\r\nSubject: hi\r\n");  // last appended first
  CString invite;
  config.AppendExtraHeaders(invite, SIP_METHOD_INVITE);
  EXPECT_EQ(U8(invite), "Subject: hi\r\n");

  config.ClearHeaders(u"Subject", SIP_METHOD_REGISTER);  // its method is 0, not 6
  EXPECT_EQ(config.GetExtraHeaderCount(), 2);
  config.ClearHeaders(u"Subject", SIP_METHOD_UNKNOWN);
  EXPECT_EQ(config.GetExtraHeaderCount(), 1);
  config.ClearHeaders(u"organization", SIP_METHOD_UNKNOWN);  // case counts
  EXPECT_EQ(config.GetExtraHeaderCount(), 1);
  // A null name together with the unknown method empties the whole list, including the
  // Organization header that was appended for REGISTER.
  config.ClearHeaders(nullptr, SIP_METHOD_UNKNOWN);
  EXPECT_EQ(config.GetExtraHeaderCount(), 0);
}

// Server mode switches auto action 0x2 off and leaving it switches the bit on again. Bit 0x1 is
// checked to show that the neighbouring actions are left alone.
TEST(SipConfigTest, ServerModeTogglesAutoActionBit2) {
  CSipConfig config;
  config.SetServerMode(true);
  EXPECT_TRUE(config.IsServerMode());
  EXPECT_FALSE(config.IsAutoAction(0x2));
  EXPECT_TRUE(config.IsAutoAction(0x1));
  config.SetServerMode(false);
  EXPECT_TRUE(config.IsAutoAction(0x2));
}

TEST(SipConfigTest, LoginEntityAndAllow) {
  CSipConfig config;
  config.SetLoginEntity(u"key1", u"alice@pbx");
  EXPECT_TRUE(config.IsLoginEntity(u"alice@pbx"));
  EXPECT_FALSE(config.IsLoginEntity(u"Alice@pbx"));
  EXPECT_FALSE(config.IsLoginEntity(nullptr));
  // Null empties the text and does not bring back the default list of methods.
  config.SetAllow(nullptr);
  EXPECT_TRUE(config.IsAllowEmpty());
  config.SetAllow(u"INVITE, BYE");
  EXPECT_EQ(U8(config.GetAllow()), "INVITE, BYE");
}

TEST(EventTypesTest, RowsByNameAndNameIndexes) {
  struct Row {
    const char16_t* name;
    int row;
  };
  const Row rows[] = {{u"PRESENCE", 10}, {u"refer", 11}, {u"presence.winfo", 12},
                      {u"undefine", 9},  {u"dialog", 0},  {nullptr, 0}};
  // This lookup ignores case, unlike FindSupportedEvent on the config. A name it does not know and
  // a null name give row 0, so the result can be used without a null check.
  for (const Row& row : rows) EXPECT_EQ(FindEventTypeRow(row.name)->id, row.row);

  // The null at the end stops the search. A name that is not found gives 0, which is also the
  // index of the first entry, so such a table should start with its "unknown" name.
  const WCHAR* const states[] = {u"unknown", u"active", u"pending", u"terminated", nullptr};
  EXPECT_EQ(FindNameIndex(states, u"pending"), 2);
  EXPECT_EQ(FindNameIndex(states, u"Pending"), 0);
  EXPECT_EQ(FindNameIndex(states, nullptr), 0);
  EXPECT_EQ(FindNameIndex(SIP_OPTION_TAG_NAMES, u"sec-agree"), 14);
  // FindNameIndex stops at a null entry, so the option tag table needs one right behind its last
  // name.
  EXPECT_EQ(SIP_OPTION_TAG_NAMES[SIP_OPTION_TAG_COUNT], nullptr);
}

TEST(LocalAddrListTest, LoadsFindsReplacesAndRemoves) {
  CLocalAddrList list;
  EXPECT_EQ(list.Load(u"10.1.2.3;192.168.0.7;;10.9.9.9"), 2);  // an empty field ends it
  // Null adds nothing, and the entries loaded before stay.
  EXPECT_EQ(list.Load(nullptr), 2);
  EXPECT_EQ(U8(list.GetAt(1)), "192.168.0.7");
  EXPECT_EQ(list.GetAt(2), nullptr);
  EXPECT_EQ(list.GetAt(-1), nullptr);
  EXPECT_TRUE(list.Contains(u"10.1.2.3"));
  // Whole entries are compared, so the beginning of an entry is not a match. Replace and Remove
  // return the index of the entry they changed, or -1 when there is none.
  EXPECT_FALSE(list.Contains(u"10.1.2"));
  EXPECT_EQ(list.Replace(u"10.1.2.3", u"10.1.2.4"), 0);
  EXPECT_EQ(list.Replace(u"10.1.2.3", u"x"), -1);
  EXPECT_EQ(list.Remove(u"192.168.0.7"), 1);
  EXPECT_EQ(list.Remove(u"192.168.0.7"), -1);
  EXPECT_EQ(list.GetCount(), 1);
}

TEST(LocalAddrListTest, BestMatchIsTheLongestCommonPrefixWithTheLaterEntryOnATie) {
  struct Row {
    const char16_t* destination;
    const char* best;
  };
  CLocalAddrList list;
  list.Load(u"10.1.2.3;192.168.0.7;10.1.9.9");
  const Row rows[] = {
      {u"10.1.2.200", "10.1.2.3"},
      {u"10.1.7.1", "10.1.9.9"},  // tie between 10.1.2.3 and 10.1.9.9
      {u"192.168.1.1", "192.168.0.7"},
      {u"172.16.0.1", "10.1.9.9"},  // no common prefix: the last entry
  };
  for (const Row& row : rows) EXPECT_EQ(U8(list.BestMatch(row.destination)), row.best);
  CLocalAddrList empty;
  EXPECT_EQ(U8(empty.BestMatch(u"10.0.0.1")), "");
}

TEST(LocalAddrListTest, LocalAddressForADestination) {
  CLocalAddrList list;
  list.Load(u"10.1.2.3;127.0.0.1");
  EXPECT_EQ(U8(list.GetLocalAddrFor(u"10.1.2.3")), "10.1.2.3");  // itself, no socket
  CLocalAddrList other;
  other.Load(u"10.1.2.3");
  // The route to a loopback destination leaves from the loopback address.
  EXPECT_EQ(U8(other.GetLocalAddrFor(u"127.0.0.2")), "127.0.0.1");
}

// About 127.0.0.1 itself: the route to a loopback destination leaves from it.
TEST(SipConfigTest, SetLocalAddressByHintTakesTheRoutesAddress) {
  CSipConfig config;
  config.SetLocalAddr(u"10.1.2.3", false);
  config.SetLocalAddr(u"127.0.0.2", true);
  EXPECT_EQ(U8(config.GetLocalAddr()), "127.0.0.1");
  EXPECT_EQ(U8(config.GetMySID()), "127.0.0.1");
}

TEST(SipConfigTest, StoredRegisterIsMadeOnceAndResetForEachRegister) {
  CSipConfig config;
  EXPECT_EQ(config.GetStoredRegister(), nullptr);
  CSipParam* first = config.PrepareAutoRefresh();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->method, SIP_METHOD_REGISTER);
  EXPECT_EQ(first->bodyKind, SIP_PARAM_BODY_NONE);
  EXPECT_TRUE(first->hasContact);
  EXPECT_TRUE(first->hasExpires);
  // The fields are filled so that the second PrepareAutoRefresh has something to reset. It hands
  // back the same object, so a pointer kept from an earlier call sees its values cleared.
  first->toAddress = u"bob@pbx";
  first->contact = u"<sip:x>";
  first->expires = 3600;
  first->destHost = u"pbx";
  CSipParam* again = config.PrepareAutoRefresh();
  EXPECT_EQ(again, first);
  EXPECT_TRUE(again->toAddress.IsEmpty());
  EXPECT_TRUE(again->contact.IsEmpty());
  EXPECT_EQ(again->expires, 0);
  EXPECT_EQ(config.GetStoredRegister(), first);
}

TEST(SipConfigTest, LoginAndRegisterPendingFollowTheirTransactions) {
  struct Row {
    TRANSACTION_STATE state;  // NONE: no transaction under the key
    int login;
    bool key_kept;
  };
  const Row rows[] = {
      {TRANSACTION_STATE_NONE, 0, false},
      {static_cast<TRANSACTION_STATE>(1), 1, true},
      {TRANSACTION_STATE_TRYING, 1, true},
      {TRANSACTION_STATE_PROCEEDING, 1, true},
      {TRANSACTION_STATE_COMPLETED, 0, false},
      {TRANSACTION_STATE_TERMINATED, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.state));
    CSipTransactionTable table;
    if (row.state != TRANSACTION_STATE_NONE) {
      // Entries are added under the table's lock, which is released again before the config looks
      // the keys up. The transactions are handed over to the table; the test does not delete them.
      table.Lock();
      for (const char16_t* key : {u"loginc1", u"regc2"}) {
        auto* transaction = new CSipTransaction();
        transaction->m_strKey = key;
        transaction->m_state = row.state;
        table.SetAt(key, transaction);
      }
      table.Unlock();
    }
    CSipConfig config;
    EXPECT_EQ(config.CheckLoginPending(&table), 0);  // no key yet
    config.SetLoginEntity(u"loginc1", u"alice@pbx");
    config.RegisterKey() = u"regc2";
    // 1 means that the login is still under way. When the transaction is gone or has reached
    // COMPLETED or TERMINATED the result is 0 and the key is dropped as a side effect of asking.
    // IsRegisterPending treats the register key in the same way.
    EXPECT_EQ(config.CheckLoginPending(&table), row.login);
    EXPECT_EQ(config.GetLoginKey().IsEmpty(), !row.key_kept);
    EXPECT_EQ(config.IsRegisterPending(&table), row.login == 1);
    EXPECT_EQ(config.RegisterKey().IsEmpty(), !row.key_kept);
    // A successful login is reported as 2 in every row, also in those where the key has just been
    // dropped.
    config.SetLoginStatus(true);
    EXPECT_EQ(config.CheckLoginPending(&table), 2);
  }
}

}  // namespace
