// CMd5 against the RFC 1321 test suite and hashlib for longer and Korean inputs.
#include "ketrel/support/md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/base/cstring.h"

namespace {

std::string Narrow(const CString& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(text[i]);
  return out;
}

// RFC 1321, appendix A.5 (test suite).
struct Vector {
  const char16_t* input;
  const char* expected;
};
const Vector kRfc1321Suite[] = {
    {u"", "d41d8cd98f00b204e9800998ecf8427e"},
    {u"a", "0cc175b9c0f1b6a831c399e269772661"},
    {u"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {u"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {u"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {u"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
     u"0",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(CMd5Test, Rfc1321Suite) {
  for (const Vector& v : kRfc1321Suite) {
    CString hex;
    CMd5::encode(v.input, hex);
    EXPECT_EQ(Narrow(hex), v.expected);
  }
}

TEST(CMd5Test, UpdateInPiecesEqualsOneShot) {
  // The 80-digit vector fed in pieces that cross the 64-byte block boundary.
  CMd5 md5;  // the constructor starts the context: no init() needed
  for (int i = 0; i < 8; ++i) md5.update(u"1234567890", -1);
  CString hex;
  md5.final(hex);
  EXPECT_EQ(Narrow(hex), "57edf4a22be3c955ac49da2e2107b67a");
  const unsigned char expected_first[] = {0x57, 0xed, 0xf4, 0xa2};
  EXPECT_EQ(memcmp(md5.getDigest(), expected_first, 4), 0);
  // final() started a fresh context.
  md5.update(u"abc", -1);
  md5.final(hex);
  EXPECT_EQ(Narrow(hex), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(CMd5Test, UpdateLengthIsClampedToTheNarrowedText) {
  struct Case {
    const char16_t* text;
    int length;
    const char* expected;
  };
  const Case cases[] = {
      {u"abcdef", 3, "900150983cd24fb0d6963f7d28e17f72"},   // "abc"
      {u"abc", 1000, "900150983cd24fb0d6963f7d28e17f72"},   // whole text only
      {u"abc", 0, "d41d8cd98f00b204e9800998ecf8427e"},      // nothing
      {u"\uAC00", -1, "795d6a1c51f0ac4b0856f5cac1846f3f"},  // CP949 B0 A1 (hashlib)
  };
  for (const Case& c : cases) {
    CMd5 md5;
    md5.init();
    md5.update(c.text, c.length);
    CString hex;
    md5.final(hex);
    EXPECT_EQ(Narrow(hex), c.expected) << c.length;
  }
}

TEST(CMd5Test, ByteUpdateAndCopy) {
  unsigned char bytes[] = {'m', 'e', 's', 's', 'a', 'g', 'e', ' '};
  CMd5 md5;
  md5.update(bytes, 8);
  CMd5 copy(md5);
  unsigned char rest[] = {'d', 'i', 'g', 'e', 's', 't'};
  copy.update(rest, 6);
  md5.update(static_cast<unsigned char*>(nullptr), 5);
  md5.update(rest, -1);
  CString hex;
  copy.final(hex);
  EXPECT_EQ(Narrow(hex), "f96b697d7cb7938d525a2f31aaf161d0");
  md5.final(hex);
  EXPECT_EQ(Narrow(hex), "9b10c9985311d8a19afc271140d7258e");  // "message " (hashlib)
}

}  // namespace
