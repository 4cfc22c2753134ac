// Frame header and validation, message names and the masked debug dumps.
#include "softphone/client/keyset_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds the whole frames that the tests below validate or dump. The length passed to
// SetPacketHeader counts header and payload together, so a one-byte payload gives 13; an empty
// payload leaves a bare 12-byte header.
std::vector<BYTE> MakeFrame(BYTE message_class, BYTE id, std::vector<BYTE> payload) {
  std::vector<BYTE> frame(KEYSET_HEADER_SIZE + payload.size());
  InitPacketHeader(frame.data());
  SetPacketHeader(frame.data(), static_cast<int>(frame.size()), message_class, id);
  for (size_t i = 0; i < payload.size(); ++i) frame[KEYSET_HEADER_SIZE + i] = payload[i];
  return frame;
}

TEST(KeysetFrame, HeaderHasTheFixedBytesAndBigEndianLength) {
  // 260 payload bytes plus the 12 of the header make 272, or 0x0110. Both length bytes are then
  // non-zero and different, so a swapped byte order would show.
  std::vector<BYTE> frame = MakeFrame(KEYSET_CLASS_WIDE, 54, std::vector<BYTE>(260, 0));
  std::vector<BYTE> head(frame.begin(), frame.begin() + 12);
  EXPECT_EQ(head, (std::vector<BYTE>{0x7E, 0x80, 0xFF, 0xFF, 0x01, 0x10, 0x06, 0x10, 0x10, 0x11,
                                     0x29, 54}));
  EXPECT_TRUE(IsWholeKeysetFrame(frame.data(), static_cast<int>(frame.size())));
}

TEST(KeysetFrame, OnlyWholeFramesAreAccepted) {
  std::vector<BYTE> frame = MakeFrame(KEYSET_CLASS_LARGE, 54, {0});
  int size = static_cast<int>(frame.size());
  // The last cut, 12, leaves a complete header whose length field still says 13, so a whole header
  // alone is not enough.
  for (int cut = 0; cut < size; ++cut) {
    EXPECT_FALSE(IsWholeKeysetFrame(frame.data(), cut)) << "cut at " << cut;
  }
  // These are the fixed header bytes. Left out are 4 and 5, the length, and 10 and 11, the class
  // and id, which differ between frames.
  for (int damaged : {0, 1, 2, 3, 6, 7, 8, 9}) {
    std::vector<BYTE> copy = frame;
    copy[static_cast<size_t>(damaged)] ^= 0x01;
    EXPECT_FALSE(IsWholeKeysetFrame(copy.data(), size)) << "byte " << damaged;
  }
  std::vector<BYTE> longer = frame;
  longer.push_back(0);  // a datagram longer than its length field
  EXPECT_FALSE(IsWholeKeysetFrame(longer.data(), static_cast<int>(longer.size())));
  // The size matches a valid frame, so only the null pointer can cause the refusal.
  EXPECT_FALSE(IsWholeKeysetFrame(nullptr, 13));
}

TEST(KeysetFrame, MessageNamesWithFillersAndBounds) {
  // Ids without a name get a filler whose form depends on the table: 7 reads "--7" among the wide
  // names, but 6 reads "-- 6" among the large ones.
  struct Case {
    const char* (*lookup)(int);
    int id;
    const char* name;
  } cases[] = {
      {NormalMessageName, 19, "NORMAL_DGP_LCD"}, {NormalMessageName, 0, "--00"},
      {NormalMessageName, 71, "--71"},           {NormalMessageName, 72, "--72"},
      {NormalMessageName, -1, "---1"},           {LargeMessageName, 54, "LARGE_LINK_TEST"},
      {LargeMessageName, 6, "-- 6"},             {LargeMessageName, 100, "-- 100"},
      {LargeMessageName, 118, "LARGE_SOFT_IDLE"}, {LargeMessageName, 119, "-- 119"},
      {WideMessageName, 28, "WIDE_RECV_SUCCESS"}, {WideMessageName, 7, "--7"},
      {WideMessageName, 100, "-100"},            {WideMessageName, 103, "WIDE_VIDEO_RESEND"},
      {WideMessageName, 255, "-255"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.lookup(c.id), c.name) << c.id;
}

TEST(KeysetFrame, DumpsShowLengthNameAndBytes) {
  // A received dump sets the payload apart and ends with the length; a sent dump does neither.
  // Names are padded to 21 columns.
  std::vector<BYTE> link = MakeFrame(KEYSET_CLASS_LARGE, 54, {0xAB});
  EXPECT_EQ(FormatReceivedDump(link.data(), 13),
            "|Larg[ 13][LARGE_LINK_TEST      ]7e 80 ff ff 00 0d 06 10 10 11 11 36 | ab |(0013)|");
  std::vector<BYTE> unknown = MakeFrame(KEYSET_CLASS_NORMAL, 90, {});
  EXPECT_EQ(FormatReceivedDump(unknown.data(), 12),
            "|Norm[ 12][-- 90                ]7e 80 ff ff 00 0c 06 10 10 11 10 5a |(0012)|");
  std::vector<BYTE> ack = MakeFrame(KEYSET_CLASS_WIDE, 28, {0, 17});
  EXPECT_EQ(FormatSentDump(ack.data(), 14),
            "|Wide[ 14][WIDE_RECV_SUCCESS    ]7e 80 ff ff 00 0e 06 10 10 11 29 1c 00 11 |");
}

TEST(KeysetFrame, DumpsMaskPasswords) {
  std::vector<BYTE> payload(60, 0);
  for (size_t i = 34; i < 60; ++i) payload[i] = '8';  // frame bytes 46-53, 56-71: passwords
  // Bytes 54 and 55 lie between the password fields and are not masked, so the '8' the loop left
  // there must be replaced.
  payload[42] = 'H';                                    // frame byte 54: phone type
  payload[43] = 1;
  std::vector<BYTE> start = MakeFrame(KEYSET_CLASS_WIDE, 1, payload);
  std::string dump = FormatSentDump(start.data(), 72);
  // '8' is 0x38, so a single unmasked password byte would put "38 " in the dump.
  EXPECT_EQ(dump.find("38 "), std::string::npos) << dump;

  std::vector<BYTE> db(200, 0);
  db[0] = 1;
  db[1] = 2;
  db[2] = 3;
  db[3] = 4;
  db[4] = 7;
  std::vector<BYTE> download = MakeFrame(KEYSET_CLASS_LARGE, 9, db);
  dump = FormatReceivedDump(download.data(), 212);
  // Just the first four payload bytes are hidden; the 07 after them proves that the mask stops
  // there.
  EXPECT_NE(dump.find("| ** ** ** ** 07 "), std::string::npos) << dump;
}

TEST(KeysetFrame, LongDumpsAreCut) {
  // At three characters a byte, 2012 bytes need over 6000 characters, well past the 4095 limit.
  std::vector<BYTE> big = MakeFrame(KEYSET_CLASS_LARGE, 30, std::vector<BYTE>(2000, 1));
  EXPECT_EQ(FormatReceivedDump(big.data(), static_cast<int>(big.size())).size(), 4095u);
}

}  // namespace
