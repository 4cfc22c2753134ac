// Accept, Accept-Encoding, Accept-Language, Content-Encoding, Content-Type and
// Route: entries, absent values, failures and what is written back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ketrel/message/sip_list_headers.h"

namespace {

std::u16string S(const CString& text) { return text.str(); }

TEST(SipAccept, RangesWithQAndLevel) {
  SipAccept accept(CString(u"application/sdp, text/plain;q=0.5;level=1"));
  ASSERT_TRUE(accept.isParsed());
  ASSERT_EQ(accept.GetTokenCount(), 2);
  EXPECT_EQ(S(accept.GetType(0)), u"application");
  EXPECT_EQ(S(accept.GetQValue(0)), u"~");
  EXPECT_EQ(S(accept.GetLevel(0)), u"~");
  EXPECT_EQ(S(accept.GetQValue(1)), u"0.5");
  EXPECT_EQ(S(accept.GetLevel(1)), u"1");
  EXPECT_EQ(S(accept.Encode()), u"application/sdp,text/plain;q=0.5;level=1");
  EXPECT_EQ(S(accept.GetType(5)), u"");
  SipAccept copy(&accept);
  EXPECT_EQ(S(copy.Encode()), S(accept.Encode()));

  const struct {
    const char16_t* text;
    bool ok;
  } rows[] = {{u"*/*", true},           {u"text/plain;charset=x", true},
              {u"text/plain;a=1;b=2;c=3", false}, {u"text", false},
              {u"", false},             {u"a/b;q=1;q=2", false},
              {u"a / b ; q = 0.1", true}};
  for (const auto& row : rows) {
    SipAccept header{CString(row.text)};
    EXPECT_EQ(header.isParsed(), row.ok) << S(CString(row.text)).size();
    header.Encode();
  }
}

TEST(SipEncodingsAndLanguages, Lists) {
  SipAcceptEncoding encoding(CString(u"gzip, deflate"));
  EXPECT_EQ(S(encoding.Encode()), u"gzip,deflate");
  SipContentEncoding content(CString(u" gzip "));
  EXPECT_EQ(S(content.Encode()), u"gzip");
  EXPECT_EQ(content.GetHName(), SIP_HDR_CONTENT_ENCODING);

  SipAcceptLanguage language(CString(u"en;q=0.8, ko"));
  ASSERT_TRUE(language.isParsed());
  EXPECT_EQ(S(language.GetRange(1)), u"ko");
  EXPECT_EQ(S(language.GetQValue(0)), u"0.8");
  EXPECT_EQ(S(language.GetQValue(1)), u"~");
  EXPECT_EQ(S(language.Encode()), u"en;q=0.8,ko");
  SipAcceptLanguage bad(CString(u"en;level=1"));
  EXPECT_FALSE(bad.isParsed());
}

TEST(SipContentType, TypeAndParameters) {
  const struct {
    const char16_t* text;
    bool ok;
    const char16_t* type;
    const char16_t* subtype;
    int count;
    const char16_t* encoded;
  } rows[] = {
      {u"application/sdp", true, u"application", u"sdp", 0, u"application/sdp"},
      {u"text/plain; charset=utf-8", true, u"text", u"plain", 1, u"text/plain;charset=utf-8"},
      {u"multipart/mixed;boundary=\"a;b=c\"", true, u"multipart", u"mixed", 1,
       u"multipart/mixed;boundary=\"a;b=c\""},
      {u"multipart/mixed;boundary", false, nullptr, nullptr, 0, nullptr},
      {u"application", false, nullptr, nullptr, 0, nullptr},
      {u"a/b/c", false, nullptr, nullptr, 0, nullptr},
  };
  for (const auto& row : rows) {
    SipContentType header{CString(row.text)};
    ASSERT_EQ(header.isParsed(), row.ok);
    if (!row.ok) continue;
    EXPECT_EQ(S(header.type), row.type);
    EXPECT_EQ(S(header.subtype), row.subtype);
    EXPECT_EQ(header.count, row.count);
    EXPECT_EQ(S(header.Encode()), row.encoded);
  }
}

TEST(SipRoute, BracketedEntries) {
  SipRoute route(CString(u"<sip:p1;lr>, <sip:p2;lr>"));
  ASSERT_TRUE(route.isParsed());
  EXPECT_EQ(route.count, 2);
  EXPECT_EQ(S(route.GetEntry(1)), u"<sip:p2;lr>");
  EXPECT_EQ(S(route.Encode()), u"<sip:p1;lr>,<sip:p2;lr>");
  EXPECT_EQ(S(route.GetEntry(2)), u"");
  SipRoute open(CString(u"<sip:p1;lr"));
  EXPECT_EQ(S(open.Encode()), u"<sip:p1;lr>");
  SipRoute bare(CString(u"sip:p1;lr"));
  EXPECT_FALSE(bare.isParsed());
  SipRoute comma(CString(u"<sip:p1?h=a,b>"));
  EXPECT_EQ(comma.count, 1);
}

// RFC 3261 name-addr entries: a display name (quoted or tokens) before the
// bracketed URI, parameters after it; each entry is kept as written.
TEST(SipRoute, NameAddrEntriesAreKeptAsWritten) {
  struct Row {
    const char16_t* text;
    bool ok;
    std::vector<std::u16string> entries;
  };
  const Row rows[] = {
      {u"\"p\" <sip:proxy;lr>", true, {u"\"p\" <sip:proxy;lr>"}},
      {u"proxy <sip:proxy;lr>", true, {u"proxy <sip:proxy;lr>"}},
      {u"Edge Proxy 1 <sip:p1.example.com;lr>", true, {u"Edge Proxy 1 <sip:p1.example.com;lr>"}},
      {u"\"p\"<sip:proxy;lr>", true, {u"\"p\"<sip:proxy;lr>"}},
      {u"\"\" <sip:proxy;lr>", true, {u"\"\" <sip:proxy;lr>"}},
      {u"\"a, <b> \\\"c\\\"\" <sip:p1;lr>, <sip:p2;lr>",
       true,
       {u"\"a, <b> \\\"c\\\"\" <sip:p1;lr>", u"<sip:p2;lr>"}},
      {u"<sip:p1;lr>;ftag=x, \"two\" <sip:p2;lr> ; x=\"a,b\"",
       true,
       {u"<sip:p1;lr>;ftag=x", u"\"two\" <sip:p2;lr> ; x=\"a,b\""}},
      {u"  \"p\" <sip:proxy;lr>  ", true, {u"\"p\" <sip:proxy;lr>"}},
      {u"sip:p1;lr>", true, {u"<sip:p1;lr>"}},
      // Refused: an unterminated quote, a quoted name without a bracketed URI,
      // a name of other than tokens, text after ">" that is no parameter, a
      // bracket left open after a name, two "<", nothing.
      {u"\"p <sip:proxy;lr>", false, {}},
      {u"\"p\" sip:proxy;lr", false, {}},
      {u"p@x <sip:proxy;lr>", false, {}},
      {u"a\"b <sip:proxy;lr>", false, {}},
      {u"<sip:proxy;lr> junk", false, {}},
      {u"p <sip:proxy;lr", false, {}},
      {u"p <sip:<proxy;lr>", false, {}},
      {u"", false, {}},
      {u"<sip:p1;lr>,", false, {}},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "row " << index++);
    SipRoute route{CString(row.text)};
    ASSERT_EQ(route.isParsed(), row.ok);
    if (!row.ok) continue;
    ASSERT_EQ(route.count, static_cast<int>(row.entries.size()));
    std::u16string joined;
    for (size_t i = 0; i < row.entries.size(); ++i) {
      EXPECT_EQ(S(route.GetEntry(static_cast<int>(i))), row.entries[i]);
      if (i > 0) joined += u",";
      joined += row.entries[i];
    }
    EXPECT_EQ(S(route.Encode()), joined);
  }
}

}  // namespace
