// Basic and parameter headers: tokens, whole-token deletion, parameter lists
// with flags and white space, names of custom and table headers.
#include "ketrel/message/sip_header.h"

#include <gtest/gtest.h>

#include "ketrel/message/sip_parameter.h"

namespace {

std::u16string S(const CString& text) { return text.str(); }

TEST(SipBasicHeader, TokensKeepEmptyPiecesAndClampTheIndex) {
  CSipBasicHeader header(SIP_HDR_ALLOW, u"a,b,", nullptr);
  EXPECT_EQ(header.GetTokenCount(), 3);
  EXPECT_EQ(S(header.GetToken(2)), u"");
  header.Decode(u"a, b");
  EXPECT_EQ(S(header.GetToken(7)), u"b");
  EXPECT_EQ(S(header.GetToken(-1)), u"b");
  header.Decode(u"");
  EXPECT_EQ(header.GetTokenCount(), 0);
  EXPECT_TRUE(header.isParsed());
  EXPECT_EQ(std::u16string(header.GetName()), u"Allow");
}

TEST(SipBasicHeader, AppendAndDeleteWholeTokens) {
  CSipBasicHeader header(SIP_HDR_ALLOW, u"INVITE, ACK", nullptr);
  header.AppendToken(u"INFO");
  EXPECT_EQ(S(header.Encode()), u"INVITE, ACK,INFO");
  CSipBasicHeader empty(SIP_HDR_ALLOW, nullptr);
  empty.AppendToken(u"INFO");
  EXPECT_EQ(S(empty.value), u"INFO");

  const struct {
    const char16_t* value;
    const char16_t* token;
    bool found;
    const char16_t* after;
  } rows[] = {
      {u"INVITE, ACK, BYE", u"ACK", true, u"INVITE, BYE"},
      {u"INVITE, ACK, BYE", u"BYE", true, u"INVITE, ACK"},
      {u"INVITE, ACK, BYE", u"INVITE", true, u"ACK, BYE"},
      {u"ACK", u"ACK", true, u""},
      {u"INVITE", u"ACK", false, u"INVITE"},
      // Whole names only: no cut into a longer token.
      {u"INVITE, ACK", u"INV", false, u"INVITE, ACK"},
      {u"XACK,ACK", u"ACK", true, u"XACK"},
      // Methods are case-sensitive: "ack" is no ACK.
      {u"INVITE, ACK", u"ack", false, u"INVITE, ACK"},
      {u"invite, INVITE", u"INVITE", true, u"invite"},
  };
  for (const auto& row : rows) {
    CSipBasicHeader h(SIP_HDR_ALLOW, row.value, nullptr);
    EXPECT_EQ(h.DeleteToken(row.token), row.found) << S(CString(row.value)).size();
    EXPECT_EQ(S(h.value), row.after);
  }
}

TEST(CSipHeaderNames, CustomNameIsOwnedByEachCopy) {
  CSipBasicHeader* original = new CSipBasicHeader(SIP_HDR_UNKNOWN, u"X-Custom");
  CSipBasicHeader copy(*original);
  CSipBasicHeader assigned;
  assigned = *original;
  delete original;
  EXPECT_EQ(std::u16string(copy.GetName()), u"X-Custom");
  EXPECT_EQ(std::u16string(assigned.GetName()), u"X-Custom");
  copy.SetName(SIP_HDR_COMPACT_V, u"ignored");
  EXPECT_EQ(std::u16string(copy.GetName()), u"v");
  CSipBasicHeader unknown(static_cast<SIP_HEADER_NAME>(99), nullptr);
  EXPECT_EQ(std::u16string(unknown.GetName()), u"");
}

TEST(SipParamHeader, ValueAndParameters) {
  const struct {
    const char16_t* text;
    const char16_t* value;
    int count;
    const char16_t* encoded;
  } rows[] = {
      {u"presence;id=7", u"presence", 1, u"presence;id=7"},
      {u";id=7", u";id=7", 0, u";id=7"},
      {u"x; lr; a=\"b\"", u"x", 2, u"x;lr;a=\"b\""},
      {u"active ; expires = 60 ; reason=timeout", u"active", 2,
       u"active;expires=60;reason=timeout"},
      {u"dialog;;", u"dialog", 0, u"dialog"},
  };
  for (const auto& row : rows) {
    CSipParamHeader header(SIP_HDR_EVENT, row.text, u';', nullptr);
    EXPECT_TRUE(header.isParsed());
    EXPECT_EQ(std::u16string(header.GetValue()), row.value);
    EXPECT_EQ(header.parameters.GetCountParam(), row.count);
    EXPECT_EQ(S(header.Encode()), row.encoded);
  }
}

TEST(SipParameter, LookupTrimsAndUnquotes) {
  CSipParamHeader header(SIP_HDR_SUBSCRIPTION_STATE, u"x; lr; a = \"b c\"; tag = 9;q=\"", u';',
                         nullptr);
  CString value(u"unchanged");
  EXPECT_FALSE(header.parameters.GetHeaderParam(u"missing", value));
  EXPECT_EQ(S(value), u"unchanged");
  ASSERT_TRUE(header.parameters.GetHeaderParam(u"a", value));
  EXPECT_EQ(S(value), u"b c");
  ASSERT_TRUE(header.parameters.GetHeaderParam(u"tag", value));
  EXPECT_EQ(S(value), u"9");
  ASSERT_TRUE(header.parameters.GetHeaderParam(u"lr", value));
  EXPECT_EQ(S(value), u"");
  // A lone quote is no quoted pair: nothing is read outside the text.
  ASSERT_TRUE(header.parameters.GetHeaderParam(u"q", value));
  EXPECT_EQ(S(value), u"");
}

TEST(SipParamHeader, InitializeForgetsParameters) {
  CSipParamHeader header(SIP_HDR_EVENT, u"a;x=1", u';', nullptr);
  header.Initialize();
  EXPECT_FALSE(header.isParsed());
  header.Decode(u"b;y=2");
  EXPECT_EQ(S(header.Encode()), u"b;y=2");
}

}  // namespace
