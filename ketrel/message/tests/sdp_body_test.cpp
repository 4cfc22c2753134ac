// SDP session descriptions: the RFC 4566, RFC 8866 and RFC 3264 examples parsed
// and written back, payload-format helpers, attributes and builders.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ketrel/message/sdp_body.h"
#include "platform/testing/data_path.h"

namespace {

// Checks the SDP model in both directions: text is parsed into a CSdpBody and written back, and
// bodies are built call by call and compared with the exact text expected. The reference examples
// come from data files, which ReadData loads and WithCrlf brings to the line ends the writer uses;
// the other cases hold their text inline. Comparisons go through S, which turns a CString into a
// standard string that gtest can compare.
std::u16string S(const CString& text) { return text.str(); }

// Opened in binary mode so that the line ends reach the parser as stored. A file that cannot be
// opened gives an empty string, not an error, so callers have to check for that.
std::u16string ReadData(const std::string& name) {
  std::ifstream in(platform::testing::DataPath(KETREL_MESSAGE_TEST_DATA, name), std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return platform::CStringFromUtf8(buffer.str()).str();
}

// Every line ended by CRLF, whatever the file used.
std::u16string WithCrlf(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    // Dropping CR and expanding LF makes both "a\r\n" and "a\n" come out as "a\r\n", with no
    // doubled CR.
    if (c == u'\r') continue;
    if (c == u'\n') out += u"\r\n"; else out += c;
  }
  // A last line without a line end gets one, since the writer ends every line; empty text becomes
  // a single CRLF.
  if (out.size() < 2 || out.substr(out.size() - 2) != u"\r\n") out += u"\r\n";
  return out;
}

TEST(SdpBody, ReferenceExamplesRoundTrip) {
  const struct {
    const char* file;
    int media;
    const char16_t* first_type;
    int first_port;
  } rows[] = {
      {"rfc4566-sec5-example.txt", 2, u"audio", 49170},
      {"rfc8866-sec5-example.txt", 3, u"audio", 49170},
      {"rfc3264-sec10.1-1-offer-alice.txt", 3, u"audio", 49170},
      {"rfc3264-sec10.1-2-answer-bob.txt", 3, u"audio", 49920},
      {"rfc3264-sec10.1-3-offer-bob.txt", 4, u"audio", 65422},
      {"rfc3264-sec10.1-4-answer-alice.txt", 4, u"audio", 49170},
      {"rfc3264-sec10.2-1-offer-alice.txt", 1, u"audio", 62986},
      {"rfc3264-sec10.2-2-answer-bob.txt", 1, u"audio", 54344},
      {"rfc3264-sec10.2-3-offer-alice.txt", 1, u"audio", 62986},
      {"rfc3264-sec10.2-4-answer-bob.txt", 1, u"audio", 54344},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const std::u16string original = ReadData(std::string("sdp/") + row.file);
    // Catches a missing data file here, before it shows up as a confusing parse failure.
    ASSERT_FALSE(original.empty());
    CSdpBody body{CString(original)};
    EXPECT_EQ(body.getMediaCount(), row.media);
    EXPECT_EQ(S(body.getMediaType(0)), row.first_type);
    EXPECT_EQ(body.getMediaPort(0), row.first_port);
    // The whole text is compared, so a line that the model dropped, changed or moved would fail
    // the row.
    EXPECT_EQ(S(body.getSdpBodyRawMessage()), WithCrlf(original));
    CSdpBody again(body.getSdpBodyRawMessage());
    EXPECT_EQ(S(again.getSdpBodyRawMessage()), S(body.getSdpBodyRawMessage()));
    CSdpBody copy(body);
    EXPECT_EQ(S(copy.getSdpBodyRawMessage()), S(body.getSdpBodyRawMessage()));
  }
  // The capability set of RFC 3264 has "c=" after "t=": read, written in order.
  CSdpBody capabilities{CString(ReadData("sdp/rfc3264-sec9-fig1-capabilities.txt"))};
  // Only the count and the address are checked: the written text has its lines in another order
  // than the file.
  EXPECT_EQ(capabilities.getMediaCount(), 2);
  EXPECT_FALSE(S(capabilities.getConnAddr()).empty());
}

TEST(SdpBody, MediaFormats) {
  CSdpBody body{CString(u"v=0\r\no=- 0 0 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
                        u"m=audio 9000 RTP/AVP 0 8 101\r\na=rtpmap:101 telephone-event/8000\r\n"
                        u"a=fmtp:101 0-15\r\n")};
  EXPECT_EQ(S(body.getSdpBodyRawMessage()),
            u"v=0\r\no=- 0 0 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
            u"m=audio 9000 RTP/AVP 0 8 101\r\na=rtpmap:101 telephone-event/8000\r\n"
            u"a=fmtp:101 0-15\r\n");
  CSdpMedia* media = body.getSdpMedia(0);
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->getMediaFormatCount(), 3);
  EXPECT_EQ(media->getMediaID(0), 0);
  // The media ID is not always the payload number: 101 is dynamic, so its rtpmap name
  // telephone-event decides and gives 107, while static payload 0 gives 0.
  EXPECT_EQ(media->getMediaID(2), 107);
  // Payload 8 has no rtpmap line here, so its name has to come from the static payload type.
  EXPECT_EQ(S(media->getMimeSubType(1)), u"PCMA");
  EXPECT_EQ(media->getClockRate(2), 8000);
  // An rtpmap without a channel part reports -1, so "not stated" can be told from 1, which payload
  // 0 reports without any rtpmap.
  EXPECT_EQ(media->getNumChannels(2), -1);
  EXPECT_EQ(media->getNumChannels(0), 1);
  EXPECT_EQ(S(media->getFmtpField(2)), u"0-15");
  // Indexes out of range are answered, not asserted on: text getters give an empty string, numeric
  // ones -1 and getSdpMedia null.
  EXPECT_EQ(S(media->getMediaFormat(9)), u"");
  EXPECT_EQ(media->getMediaID(9), -1);
  EXPECT_EQ(body.getSdpMedia(1), nullptr);
  EXPECT_EQ(body.getMediaPort(3), -1);
  EXPECT_EQ(S(body.getMediaType(-1)), u"");
  EXPECT_EQ(body.getSdpMediaID(4, 0), -1);
}

// Payload 96 has no fixed meaning, so the ID rests on the rtpmap name alone. G729 must not pass as
// G729D, nor H263 as H263-1998; a name without a match gives -1.
TEST(SdpBody, CodecNamesMatchWholeNamesWithoutCase) {
  const struct {
    const char16_t* rtpmap;
    int id;
  } rows[] = {
      {u"a=rtpmap:96 G729D/8000", 100},      {u"a=rtpmap:96 g729d/8000", 100},
      {u"a=rtpmap:96 G729/8000", -1},        {u"a=rtpmap:96 H263-1998/90000", 109},
      {u"a=rtpmap:96 h263-1998/90000", 109}, {u"a=rtpmap:96 H263/90000", -1},
      {u"a=rtpmap:96 G726/8000", -1},        {u"a=rtpmap:96 iLBC/8000", -1},
      {u"a=rtpmap:96 TELEPHONE-EVENT/8000", 107},
  };
  for (const auto& row : rows) {
    CSdpBody body{CString(std::u16string(u"v=0\r\nm=audio 1 RTP/AVP 96\r\n") + row.rtpmap + u"\r\n")};
    // A failing row is identified by the length of its text, since a narrow stream has no output
    // operator for UTF-16 strings.
    EXPECT_EQ(body.getSdpMediaID(0, 0), row.id) << S(CString(row.rtpmap)).size();
  }
}

TEST(SdpBody, LinesPortsConnectionsAndRepeats) {
  // The input ends its lines with a bare LF and has a stray "ttl" after the first media address;
  // the output has CRLF and leaves that word out.
  CSdpBody body{CString(u"v=0\no=- 1 1 IN IP4 h\ns=x\nt=1 2\nr=7d 1h 0 25h\nm=audio 5004/2 RTP/AVP 0\n"
                        u"c=IN IP4 10.0.0.1 ttl\nm=video 6000 RTP/AVP 31\nc=IN IP6 2001:db8::1\n"
                        u"a=sendrecv\n")};
  EXPECT_EQ(S(body.getSdpBodyRawMessage()),
            u"v=0\r\no=- 1 1 IN IP4 h\r\ns=x\r\nt=1 2\r\nr=7d 1h 0 25h\r\n"
            u"m=audio 5004/2 RTP/AVP 0\r\nc=IN IP4 10.0.0.1\r\n"
            u"m=video 6000 RTP/AVP 31\r\nc=IN IP6 2001:db8::1\r\na=sendrecv\r\n");
  // In "5004/2" the part after the slash is the number of ports, and it is kept when written.
  EXPECT_EQ(body.getSdpMedia(0)->getPortCount(), 2);
  EXPECT_EQ(S(body.getSdpMedia(1)->getConnection()), u"2001:db8::1");
  EXPECT_EQ(body.getSessionStartTime(), 1u);
  // An empty "m=" value still makes a media entry, filled with defaults: type audio and the format
  // text "-1".
  CSdpBody bare{CString(u"v=0\r\nm=\r\n")};
  ASSERT_EQ(bare.getMediaCount(), 1);
  EXPECT_EQ(S(bare.getMediaPayloadFormat(0)), u"-1");
  EXPECT_EQ(S(bare.getMediaType(0)), u"audio");
  CSdpBody huge{CString(u"v=0\r\nm=audio 99999999999999999999 RTP/AVP 0\r\n")};
  // A port too long for an int is clamped to 65535, not wrapped to some arbitrary port.
  EXPECT_EQ(huge.getMediaPort(0), 65535);
}

TEST(SdpBody, BuildersAndAttributes) {
  CSdpBody body(CString(u"call"), CString(u"0"));
  body.setOwner(u"alice", u"10.0.0.1", u"IP4");
  body.setConnection(u"10.0.0.1", u"IP4");
  body.addAttrForXType(CSdpBody::X_CONF_TYPE_D);
  EXPECT_EQ(body.getAttrForXType(), CSdpBody::X_CONF_TYPE_D);
  CSdpMedia* audio = body.addMedia(CSdpMedia::SDP_MEDIA_NONE, 4000, u"RTP/AVP", u"audio", u"");
  audio->addMediaFormat(u"18", u"G729", 8000, -1, u"annexb=no");
  audio->addMediaFormat(u"0", u"PCMU", 8000, 1, nullptr);
  // A format with an empty payload is ignored: the list stays "18 0" and no attribute is added for
  // it.
  audio->addMediaFormat(u"", u"X", 1, 1, nullptr);
  EXPECT_EQ(S(audio->getMediaFormatAll()), u"18 0");
  // Each added format stores its fmtp line before its rtpmap line, and a null fmtp stores none. A
  // channel count of -1 is left out, giving G729/8000, while 1 is written, giving PCMU/8000/1.
  EXPECT_EQ(S(audio->getAttrAt(0)), u"fmtp:18 annexb=no");
  EXPECT_EQ(S(audio->getAttrAt(1)), u"rtpmap:18 G729/8000");
  EXPECT_EQ(S(audio->getAttrAt(2)), u"rtpmap:0 PCMU/8000/1");
  EXPECT_EQ(S(audio->getAttrAt(3)), u"");
  // The MSRP kind overrides the arguments: type "x" becomes message and "TCP" becomes TCP/MSRP.
  CSdpMedia* msrp = body.addMedia(CSdpMedia::SDP_MEDIA_MSRP, 2855, u"TCP", u"x", u"y");
  EXPECT_EQ(S(msrp->getMediaType()), u"message");
  EXPECT_EQ(S(msrp->getProtocol()), u"TCP/MSRP");
  EXPECT_EQ(msrp->getMediaID(0), 124);
  // The type is matched without case, and the result is an index: audio is 0, so message is 1.
  EXPECT_EQ(body.findMediaType(u"MESSAGE"), 1);
  EXPECT_EQ(body.findMediaType(CSdpMedia::SDP_MEDIA_MSRP), 1);
  // Removes the MSRP entry, which is why the text compared below has only the audio section.
  EXPECT_TRUE(body.removeMedia(1));
  EXPECT_FALSE(body.removeMedia(5));
  EXPECT_EQ(S(body.getOwnerID()), u"alice");
  EXPECT_EQ(S(body.getOwnerAddr()), u"10.0.0.1");
  EXPECT_EQ(S(body.getSdpBodyRawMessage()),
            u"v=0\r\no=alice 0 0 IN IP4 10.0.0.1\r\ns=call\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
            u"a=x-type:D\r\nm=audio 4000 RTP/AVP 18 0\r\na=fmtp:18 annexb=no\r\n"
            u"a=rtpmap:18 G729/8000\r\na=rtpmap:0 PCMU/8000/1\r\n");

  CSdpAttrContainer list;
  // The "a=" prefix is optional and blanks after the colon are dropped, so the second entry's
  // value reads back as "101 telephone-event/8000".
  list.addAttribute(u"a=rtpmap:0 PCMU/8000");
  list.addAttribute(u"rtpmap:  101 telephone-event/8000");
  list.addAttrName(u"sendrecv");
  // The value is split at the separator: the entry whose first part is "101" is chosen and the
  // rest is returned.
  EXPECT_EQ(S(list.getAttrSubValue(u"RTPMAP", u"101", u" ")), u"telephone-event/8000");
  EXPECT_TRUE(list.existsAttribute(u"rtpmap", u"0", u" "));
  // An attribute without a value has no sub-value to match, not even its own name.
  EXPECT_FALSE(list.existsAttribute(u"sendrecv", u"sendrecv", u" "));
  EXPECT_EQ(list.getAttrCount(u"rtpmap"), 2);
  EXPECT_EQ(S(list.getAttrValue(u"rtpmap", 1)), u"101 telephone-event/8000");
  EXPECT_EQ(S(list.getAttrValue(u"rtpmap", 2)), u"");
  // The position is kept in the list itself, so it has to be reset before a walk, and two walks
  // over one list cannot be nested.
  list.beginAttrIteration();
  CString name;
  CString value;
  int seen = 0;
  while (list.getAttrNext(name, value)) ++seen;
  EXPECT_EQ(seen, 3);
  // Sets the attribute already present without adding a second one: a single "a=sendrecv" is left
  // once both rtpmap entries are deleted.
  list.setAttribute(u"sendrecv", nullptr);
  list.delAttrAll(u"rtpmap");
  EXPECT_EQ(S(list.getSdpAttributes()), u"a=sendrecv");
  CSdpBody bad_type{CString(u"v=0\r\na=x-type:d\r\n")};
  // The x-type value is matched with case, so "d" is not type D.
  EXPECT_EQ(bad_type.getAttrForXType(), CSdpBody::X_CONF_TYPE_NONE);
}

TEST(SdpBody, Helpers) {
  // NTP time counts from 1900 and Unix time from 1970: 25567 days of 86400 seconds are 2208988800.
  EXPECT_EQ(CSdpBody::convertTimeToNtpTimestamp(0), 2208988800UL);
  // Every single separator ends a field, so the double blank in "a b  c" makes field 2 empty and
  // "c" would be field 3.
  EXPECT_EQ(S(CSdpBody::getSubField(u"a b  c", 2)), u"");
  EXPECT_EQ(S(CSdpBody::getSubField(u"a b c", 1)), u"b");
  EXPECT_EQ(S(CSdpBody::getSubField(u"a b c", 3)), u"");
  CString out;
  CSdpBody::getSubField(out, u"x y", 0);
  EXPECT_EQ(S(out), u"x");
}

}  // namespace
