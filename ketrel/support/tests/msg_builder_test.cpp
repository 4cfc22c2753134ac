// CMsgBuilder: plain and formatted appends.
#include "ketrel/support/msg_builder.h"

#include <gtest/gtest.h>

namespace {

// Checks that CMsgBuilder joins plain and formatted pieces in call order, that %S takes a narrow
// string, and that appending null adds nothing.
TEST(CMsgBuilderTest, AppendsPlainAndFormattedText) {
  CMsgBuilder builder;
  builder.Append(u"INVITE sip:a@b SIP/2.0\r\n");
  builder.AppendFormat(u"CSeq: %d %s\r\n", 7, u"INVITE");
  builder.AppendFormat(u"Call-ID: %S\r\n", "abc@host");
  builder.Append(nullptr);
  EXPECT_EQ(builder.m_strMsg,
            CString(u"INVITE sip:a@b SIP/2.0\r\nCSeq: 7 INVITE\r\nCall-ID: abc@host\r\n"));
}

}  // namespace
