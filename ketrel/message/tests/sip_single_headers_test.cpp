// CSeq, Expires, Retry-After, Timestamp, Warning and the start lines, with the
// range checks on numbers from the wire.
#include <gtest/gtest.h>

#include "ketrel/message/sip_single_headers.h"
#include "ketrel/message/sip_start_line.h"
#include "ketrel/message/sip_url.h"

namespace {

// Feeds header values and start lines to their parser classes as text, then compares the parsed
// flag, the fields and the re-encoded text. Rejected input is tested as closely as accepted input,
// since callers may read fields after a failed parse. Numbers are tried at and just past their
// limits. S turns a CString into a std::u16string so that gtest compares contents.
std::u16string S(const CString& text) { return text.str(); }

// White space around and between the parts is accepted, and Encode writes a single space. The
// number must fit a signed 32-bit int: 2147483647 passes, 2147483648 fails. A failed parse leaves
// number 0 and an empty method.
TEST(SipCSeq, NumberAndMethodWithLinearWhiteSpace) {
  const struct {
    const char16_t* text;
    bool ok;
    int number;
    const char16_t* method;
    const char16_t* encoded;
  } rows[] = {
      {u"102 BYE", true, 102, u"BYE", u"102 BYE"},
      {u"102\tBYE", true, 102, u"BYE", u"102 BYE"},
      {u"  4711   INVITE ", true, 4711, u"INVITE", u"4711 INVITE"},
      {u"2147483647 ACK", true, 2147483647, u"ACK", u"2147483647 ACK"},
      {u"2147483648 ACK", false, 0, u"", nullptr},
      {u"99999999999999999999999 ACK", false, 0, u"", nullptr},
      {u"-1 ACK", false, 0, u"", nullptr},
      {u"1x INVITE", false, 0, u"", nullptr},
      {u"1", false, 0, u"", nullptr},
      {u"1 INVITE BYE", false, 0, u"", nullptr},
      {u"", false, 0, u"", nullptr},
  };
  for (const auto& row : rows) {
    SipCSeq cseq{CString(row.text)};
    // A wrong flag ends the test here. The message gives the length of the input, which identifies
    // the row.
    ASSERT_EQ(cseq.isParsed(), row.ok) << S(CString(row.text)).size();
    EXPECT_EQ(cseq.GetNumber(), row.number);
    EXPECT_EQ(S(cseq.method), row.method);
    // Rejected rows hold a null encoded pointer, so Encode is compared for parsed rows only.
    if (row.ok) {
      EXPECT_EQ(S(cseq.Encode()), row.encoded);
    }
  }
}

TEST(SipExpires, DeltaSecondsOrDate) {
  SipExpires delta(CString(u"3600"));
  EXPECT_TRUE(delta.isParsed());
  EXPECT_EQ(delta.GetDeltaSeconds(), 3600u);
  EXPECT_EQ(S(delta.Encode()), u"3600");
  SipExpires date(CString(u"Sat, 13 Nov 2010 23:29:00 GMT"));
  EXPECT_TRUE(date.isParsed());
  EXPECT_EQ(date.GetDeltaSeconds(), 0u);
  EXPECT_EQ(S(date.Encode()), u"Sat, 13 Nov 2010 23:29:00 GMT");
  // Text that is no number still parses and reads as 0 seconds, so 0 alone does not tell a date
  // from other text.
  SipExpires soon(CString(u"soon"));
  EXPECT_TRUE(soon.isParsed());
  EXPECT_EQ(soon.GetDeltaSeconds(), 0u);
  SipExpires max(CString(u"4294967295"));
  EXPECT_EQ(max.GetDeltaSeconds(), 4294967295u);
  // Beyond 32 bits: kept as written, read capped.
  SipExpires over(CString(u"4294967296"));
  EXPECT_TRUE(over.isParsed());
  EXPECT_EQ(over.GetDeltaSeconds(), 4294967295u);
  SipExpires huge(CString(u"99999999999999999999999999"));
  EXPECT_TRUE(huge.isParsed());
  EXPECT_EQ(huge.GetDeltaSeconds(), 4294967295u);
  EXPECT_EQ(S(huge.Encode()), u"99999999999999999999999999");
}

TEST(SipRetryAfter, CommentDurationAndRange) {
  SipRetryAfter full(CString(u"120 (in a meeting) ;duration=3600"));
  EXPECT_EQ(S(full.deltaSeconds), u"120");
  EXPECT_EQ(S(full.comment), u"in a meeting");
  EXPECT_EQ(S(full.duration), u"3600");
  EXPECT_EQ(S(full.Encode()), u"120 (in a meeting);duration=3600");
  // Without a comment in parentheses the parameter is not split off: the whole text stays in
  // deltaSeconds.
  SipRetryAfter plain(CString(u"120;duration=3600"));
  EXPECT_EQ(S(plain.deltaSeconds), u"120;duration=3600");
  SipRetryAfter unterminated(CString(u"5 (no end"));
  EXPECT_TRUE(unterminated.isParsed());
  EXPECT_EQ(S(unterminated.comment), u"");
  SipRetryAfter over(CString(u"99999999999"));
  EXPECT_TRUE(over.isParsed());
  EXPECT_EQ(S(over.Encode()), u"99999999999");
}

TEST(SipTimestampAndWarning, Pieces) {
  SipTimestamp both(CString(u"54 0.5"));
  EXPECT_TRUE(both.isParsed());
  EXPECT_EQ(S(both.delay), u"0.5");
  // With no delay, Encode still writes the separating space, hence the trailing blank.
  SipTimestamp one(CString(u"54"));
  EXPECT_EQ(S(one.Encode()), u"54 ");
  SipTimestamp three(CString(u"1 2 3"));
  EXPECT_FALSE(three.isParsed());

  SipWarning warning(CString(u"399 pbx:5060 \"Noisy line\""));
  ASSERT_TRUE(warning.isParsed());
  // The quotes stay part of warnText, which lets Encode return the text as it came.
  EXPECT_EQ(S(warning.warnText), u"\"Noisy line\"");
  EXPECT_EQ(S(warning.Encode()), u"399 pbx:5060 \"Noisy line\"");
  SipWarning no_port(CString(u"399 pbx \"x\""));
  EXPECT_EQ(S(no_port.Encode()), u"399 pbx \"x\"");
  SipWarning bad(CString(u"399 a:b:c \"x\""));
  EXPECT_FALSE(bad.isParsed());
}

TEST(SipRequestLine, DecodesAndEncodes) {
  SipRequestLine line(CString(u"INVITE sip:bob@pbx SIP/2.0"));
  // This must be an ASSERT, because the test dereferences line.uri two lines below.
  ASSERT_TRUE(line.parsed);
  EXPECT_EQ(S(line.method), u"INVITE");
  EXPECT_EQ(S(line.uri->GetUser()), u"bob");
  EXPECT_EQ(S(line.GetHost()), u"pbx");
  EXPECT_EQ(S(line.Encode()), u"INVITE sip:bob@pbx SIP/2.0\r\n");
  SipRequestLine lr(CString(u"INVITE sip:bob@pbx;lr SIP/2.0"));
  EXPECT_TRUE(lr.parsed);
  EXPECT_EQ(S(lr.Encode()), u"INVITE sip:bob@pbx;lr SIP/2.0\r\n");
  SipRequestLine two(CString(u"INVITE sip:bob@pbx"));
  EXPECT_FALSE(two.parsed);
  // The getters must return empty text after a failed parse, when there may be no URI to ask.
  EXPECT_EQ(S(two.GetRequestURI()), u"");
  EXPECT_EQ(S(two.GetPort()), u"");
  SipRequestLine no_colon(CString(u"INVITE bob SIP/2.0"));
  EXPECT_FALSE(no_colon.parsed);
}

// Codes 99 and 700 lie just outside the accepted range. 4294967496 is 2^32 + 200, so a parser that
// wrapped at 32 bits would take it for 200. The reason is kept even when the code is refused.
TEST(SipStatusLine, CodeIsRangeChecked) {
  const struct {
    const char16_t* text;
    bool ok;
    int code;
    const char16_t* reason;
  } rows[] = {
      {u"SIP/2.0 200 OK", true, 200, u"OK"},
      {u"SIP/2.0 486 Busy Here", true, 486, u"Busy Here"},
      {u"SIP/2.0 200", true, 200, u""},
      {u"SIP/2.0 99 Low", false, 0, u"Low"},
      {u"SIP/2.0 700 High", false, 0, u"High"},
      {u"SIP/2.0 4294967496 Wrap", false, 0, u"Wrap"},
      {u"SIP/2.0 abc", false, 0, u""},
      {u"SIP/2.0", false, 0, u""},
  };
  for (const auto& row : rows) {
    SipStatusLine line{CString(row.text)};
    EXPECT_EQ(line.IsValid(), row.ok);
    EXPECT_EQ(line.GetStatusCode(), row.code);
    EXPECT_EQ(S(line.reasonPhrase), row.reason);
  }
  SipStatusLine ok(CString(u"SIP/2.0 200 OK"));
  EXPECT_EQ(S(ok.Encode()), u"SIP/2.0 200 OK\r\n");
}

}  // namespace
