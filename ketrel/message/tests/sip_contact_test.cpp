// Contact and name-address values: display names (quoted, escaped,
// unterminated), wildcard, parameters by whole name, tags with white space.
#include <gtest/gtest.h>

#include "ketrel/message/sip_contact.h"
#include "ketrel/message/sip_name_addr.h"
#include "ketrel/message/sip_url.h"

namespace {

// Covers two parsers of address values through tables of input and expected output. SipContact
// holds a list of entries reached by index, SipNameAddr a single address with its tag. Accepted
// rows are decoded, encoded, then decoded again, so that a written value is shown to be readable;
// refused rows only check isParsed().
std::u16string S(const CString& text) { return text.str(); }

TEST(SipContact, EntriesAndEncoding) {
  // A display name of "~" means that none was given, while an empty string means an empty quoted
  // one. That is why "" <sip:a@b> gets its quotes back and <sip:a@b> would get none.
  const struct {
    const char16_t* text;
    bool ok;
    int count;
    const char16_t* display0;
    const char16_t* address0;
    const char16_t* encoded;
  } rows[] = {
      {u"\"Alice\" <sip:alice@pbx>;expires=3600;q=0.5", true, 1, u"Alice", u"sip:alice@pbx",
       u"Alice <sip:alice@pbx>;q=0.5;expires=3600"},
      {u"<sip:alice@pbx;transport=tcp>;expires=60", true, 1, u"~",
       u"sip:alice@pbx;transport=tcp", u"<sip:alice@pbx;transport=tcp>;expires=60"},
      {u"\"\" <sip:a@b>", true, 1, u"", u"sip:a@b", u"\"\" <sip:a@b>"},
      {u"sip:a@pbx;expires=60, \"B, the second\" <sip:b@pbx>", true, 2, u"~", u"sip:a@pbx",
       u"<sip:a@pbx>;expires=60,\"B, the second\" <sip:b@pbx>"},
      {u"*", true, 1, u"~", u"*", u"*"},
      {u"\"Say \\\"hi\\\"\" <sip:x@y>", true, 1, u"Say \"hi\"", u"sip:x@y",
       u"\"Say \\\"hi\\\"\" <sip:x@y>"},
      {u"\"unterminated <sip:x@y>", false, 0, nullptr, nullptr, nullptr},
      {u"a <b <sip:x@y>", false, 0, nullptr, nullptr, nullptr},
      {u"<sip:a@pbx> ; +sip.instance=\"<urn:uuid:1>\" ; reg-id = 1 ; ob", true, 1, u"~",
       u"sip:a@pbx", u"<sip:a@pbx>;+sip.instance=\"<urn:uuid:1>\";reg-id=1;ob"},
  };
  for (const auto& row : rows) {
    SipContact contact{CString(row.text)};
    ASSERT_EQ(contact.isParsed(), row.ok) << S(CString(row.text)).size();
    // Refused rows hold null pointers in the remaining columns, which must not reach the string
    // comparisons.
    if (!row.ok) continue;
    EXPECT_EQ(contact.GetTokenCount(), row.count);
    EXPECT_EQ(S(contact.GetDisplayName(0)), row.display0);
    EXPECT_EQ(S(contact.GetAddress(0)), row.address0);
    // The writer has its own layout: q comes before expires, a bare address gains angle brackets,
    // and quotes are used only where needed, so Alice loses them but "B, the second" keeps them
    // for its comma.
    EXPECT_EQ(S(contact.Encode()), row.encoded);
    SipContact again(contact.Encode());
    ASSERT_TRUE(again.isParsed());
    EXPECT_EQ(S(again.Encode()), row.encoded);
    SipContact copy(&contact);
    EXPECT_EQ(S(copy.Encode()), row.encoded);
  }
}

TEST(SipContact, ParametersPortsAndIndexes) {
  SipContact contact(CString(u"<sip:a@pbx>;+sip.instance=x;reg-id=1;lr, <sip:b@pbx:5070>"));
  EXPECT_EQ(S(contact.GetExtParam(0, u"reg-id")), u"1");
  // "reg" and "id" are only parts of reg-id, so neither may find it.
  EXPECT_EQ(S(contact.GetExtParam(0, u"reg")), u"~");
  EXPECT_EQ(S(contact.GetExtParam(0, u"id")), u"~");
  // A parameter without a value gives an empty string, a missing one "~", so callers can tell the
  // two apart.
  EXPECT_EQ(S(contact.GetExtParam(0, u"lr")), u"");
  EXPECT_EQ(S(contact.GetExtParam(0, u"absent")), u"~");
  EXPECT_EQ(S(contact.GetExtParam(7, u"reg-id")), u"~");
  EXPECT_EQ(contact.GetAddressPort(0), 5060);
  EXPECT_EQ(contact.GetAddressPort(1), 5070);
  EXPECT_EQ(S(contact.GetUserAndHost(1)), u"b@pbx");
  EXPECT_EQ(S(contact.GetAddressHost(1)), u"pbx");
  // A bad index gives an empty string here, unlike GetExtParam, which gives "~".
  EXPECT_EQ(S(contact.GetAddress(2)), u"");
  EXPECT_EQ(S(contact.GetDisplayName(-1)), u"");
  SipContact bad_port(CString(u"<sip:a@pbx:70000>, <sip:a@pbx:0>"));
  // Neither 70000 nor 0 is a usable port, so both fall back to 5060, as if no port had been
  // written.
  EXPECT_EQ(bad_port.GetAddressPort(0), 5060);
  EXPECT_EQ(bad_port.GetAddressPort(1), 5060);
}

TEST(SipNameAddr, DisplayNameTagAndUri) {
  // Parameters inside the brackets stay with the URI and those after them belong to the header.
  // Without brackets, the tag in sip:bob@pbx;tag=12ab is still read as the header's.
  const struct {
    const char16_t* text;
    bool ok;
    const char16_t* display;
    const char16_t* tag;
    const char16_t* user_host;
    const char16_t* encoded;
  } rows[] = {
      {u"\"Bob\" <sip:bob@pbx>;tag=12ab", true, u"Bob", u"12ab", u"bob@pbx",
       u"\"Bob\" <sip:bob@pbx>;tag=12ab"},
      {u"sip:bob@pbx;tag=12ab", true, u"", u"12ab", u"bob@pbx", u"sip:bob@pbx;tag=12ab"},
      {u"<sip:bob@pbx;user=phone>", true, u"", u"", u"bob@pbx", u"<sip:bob@pbx;user=phone>"},
      {u"<sip:bob@pbx;lr>", true, u"", u"", u"bob@pbx", u"<sip:bob@pbx;lr>"},
      {u"<sip:a@b>;tag=1;x=2", true, u"", u"1", u"a@b", u"<sip:a@b>;tag=1"},
      {u"Alice <sip:a@b> ; tag = 77", true, u"Alice", u"77", u"a@b", u"Alice <sip:a@b>;tag=77"},
      {u"<sip:a@b>;TAG=9", true, u"", u"9", u"a@b", u"<sip:a@b>;tag=9"},
      {u"\"A \\\"q\\\" \\\\ b\" <sip:a@b>", true, u"A \"q\" \\ b", u"", u"a@b",
       u"\"A \\\"q\\\" \\\\ b\" <sip:a@b>"},
      {u"Smith\u00e9 <sip:a@b>", true, u"Smith\u00e9", u"", u"a@b", u"\"Smith\u00e9\" <sip:a@b>"},
      {u"\"Bob <sip:bob@pbx>", false, nullptr, nullptr, nullptr, nullptr},
      {u"a <b <sip:x@y>", false, nullptr, nullptr, nullptr, nullptr},
      {u"bob", false, nullptr, nullptr, nullptr, nullptr},
      {u"", false, nullptr, nullptr, nullptr, nullptr},
  };
  for (const auto& row : rows) {
    SipNameAddr addr{CString(row.text)};
    ASSERT_EQ(addr.isParsed(), row.ok) << S(CString(row.text)).size();
    if (!row.ok) continue;
    EXPECT_EQ(S(addr.displayName), row.display);
    EXPECT_EQ(S(addr.tag), row.tag);
    EXPECT_EQ(S(addr.GetUserAndHost()), row.user_host);
    // Of the header parameters only the tag is written, so ";x=2" is gone and "TAG" becomes "tag".
    // Unlike SipContact, quotes that came with a name stay, and a name outside ASCII gains them.
    EXPECT_EQ(S(addr.Encode()), row.encoded);
    SipNameAddr again(addr.Encode());
    ASSERT_TRUE(again.isParsed());
    EXPECT_EQ(S(again.displayName), row.display);
    EXPECT_EQ(S(again.tag), row.tag);
  }
}

}  // namespace
