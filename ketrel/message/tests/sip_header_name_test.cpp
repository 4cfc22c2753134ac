// Header-name identifiers: every table row is the hash of its own lower-cased
// name, lookups by binary search, and collisions that must not pass as known names.
#include "ketrel/message/sip_header_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the chain from header text to identifier: the name is lower-cased and hashed, the hash is
// looked up in a sorted table, and the name found there has to match the text. The table is tested
// row by row against the hash function, so a row added with a wrong identifier or in the wrong
// place fails here. Compact one-letter names are rows of their own, mapped to their full names in
// a separate step.
unsigned int Hash(const std::u16string& text) {
  return HashSipHeaderName(text.data(), static_cast<int>(text.size()));
}

std::u16string Lower(const WCHAR* text) {
  std::u16string out;
  // Folds only A to Z; in ASCII a small letter is 32 above its capital.
  for (; *text != 0; ++text) out += (*text >= u'A' && *text <= u'Z') ? WCHAR(*text + 32) : *text;
  return out;
}

TEST(SipHeaderName, EveryRowIsTheHashOfItsLowerCasedName) {
  ASSERT_EQ(SIP_HEADER_NAME_TABLE_COUNT, 71);
  // Row 0 is a placeholder with an empty name, so the loop starts at 1.
  EXPECT_EQ(SIP_HEADER_NAME_TABLE[0].id, 0u);
  EXPECT_EQ(std::u16string(SIP_HEADER_NAME_TABLE[0].name), u"");
  int compact = 0;
  for (int i = 1; i < SIP_HEADER_NAME_TABLE_COUNT; ++i) {
    const SIP_HEADER_NAME_ROW& row = SIP_HEADER_NAME_TABLE[i];
    EXPECT_EQ(Hash(Lower(row.name)), row.id) << i;
    // Strictly rising identifiers are what the binary search needs, and they also rule out two
    // rows with one hash.
    EXPECT_LT(SIP_HEADER_NAME_TABLE[i - 1].id, row.id) << "table sorted at row " << i;
    EXPECT_EQ(std::u16string(FindSipHeaderName(row.id)), std::u16string(row.name));
    EXPECT_EQ(IdentifySipHeaderName(row.name, static_cast<int>(Lower(row.name).size())), row.id);
    // Identifiers up to 31 are the one-letter forms, and each must lead to a different, full
    // identifier.
    if (row.id <= 31) {
      ++compact;
      EXPECT_EQ(Lower(row.name).size(), 1u);
      EXPECT_NE(FullFormOfSipHeader(row.id), row.id);
    }
  }
  EXPECT_EQ(compact, 15);
}

// The hash itself does not fold case: "via" gives 13577 but "Via" gives 5385, so text has to be
// lower-cased first.
TEST(SipHeaderName, KnownHashes) {
  const struct {
    const char16_t* text;
    unsigned int hash;
  } rows[] = {{u"via", 13577}, {u"contact", 8138}, {u"i", 1},
              {u"x-foo", 50413}, {u"Via", 5385}, {u"", 0}};
  for (const auto& row : rows) EXPECT_EQ(Hash(row.text), row.hash) << std::string(row.text, row.text + 0);
  // A null pointer gives 0 whatever length comes with it.
  EXPECT_EQ(HashSipHeaderName(nullptr, 3), 0u);
}

TEST(SipHeaderName, LookupOfUnknownIdentifierGivesEmptyName) {
  EXPECT_EQ(std::u16string(FindSipHeaderName(20)), u"v");
  EXPECT_EQ(std::u16string(FindSipHeaderName(13577)), u"Via");
  EXPECT_EQ(std::u16string(FindSipHeaderName(99)), u"");
  EXPECT_EQ(std::u16string(FindSipHeaderName(0xFFFFF)), u"");
}

TEST(SipHeaderName, IdentifiesAnyCaseButRejectsCollisions) {
  const struct {
    std::u16string text;
    SIP_HEADER_NAME id;
  } rows[] = {
      {u"VIA", SIP_HDR_VIA},       {u"cAlL-iD", SIP_HDR_CALL_ID},
      {u"X-Nnku", SIP_HDR_UNKNOWN}, {u"x-foo", SIP_HDR_UNKNOWN},
      {u"L", SIP_HDR_COMPACT_L},   {u"", SIP_HDR_UNKNOWN},
      {std::u16string(200, u'a'), SIP_HDR_UNKNOWN},
  };
  // This made-up name has the same hash as Call-ID. Identification by hash alone would take X-Nnku
  // for Call-ID, so the name itself has to be compared too.
  EXPECT_EQ(Hash(u"x-nnku"), unsigned(SIP_HDR_CALL_ID));
  for (const auto& row : rows) {
    EXPECT_EQ(IdentifySipHeaderName(row.text.data(), static_cast<int>(row.text.size())), row.id);
  }
}

TEST(SipHeaderName, CompactFormsMapToTheirFullNames) {
  EXPECT_EQ(FullFormOfSipHeader(SIP_HDR_COMPACT_V), SIP_HDR_VIA);
  EXPECT_EQ(FullFormOfSipHeader(SIP_HDR_COMPACT_L), SIP_HDR_CONTENT_LENGTH);
  EXPECT_EQ(FullFormOfSipHeader(SIP_HDR_COMPACT_I), SIP_HDR_CALL_ID);
  EXPECT_EQ(FullFormOfSipHeader(SIP_HDR_COMPACT_K), SIP_HDR_SUPPORTED);
  // A full name maps to itself, so callers need not test for a compact form first.
  EXPECT_EQ(FullFormOfSipHeader(SIP_HDR_VIA), SIP_HDR_VIA);
}

}  // namespace
