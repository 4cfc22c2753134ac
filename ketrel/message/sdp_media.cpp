// SDP media descriptions and RTP payload formats.
#include "ketrel/message/sdp_media.h"

#include "ketrel/message/message_text.h"
#include "ketrel/message/sdp_body.h"

using ketrel_message::EqualsNoCase;

namespace {

// Builds the text of one SDP media description and works out what its payload formats mean. The
// formats sit in one blank-separated string: addMediaFormat appends to it and stores the matching
// fmtp and rtpmap attributes, and the getters take an index, fetch that token and interpret it.
// Digits lead to the static payload table or to rtpmap, other tokens to a small table of named
// formats. Clock rate and channel count prefer rtpmap over the static table, while the MIME
// subtype prefers the table.
CString Text(const WCHAR* text) { return CString(text == nullptr ? u"" : text); }

// An empty name marks a number without an entry, which sends getMimeSubType on to rtpmap; -1 in
// the other fields means no known value and is returned as it is.
struct StaticPayload {
  const WCHAR* name;
  int clock_rate;
  int channels;
};

// RFC 3551 static payload types 0 to 34.
constexpr StaticPayload kStaticPayloads[35] = {
    {u"PCMU", 8000, 1},  {u"", -1, -1},        {u"", -1, -1},       {u"GSM", 8000, 1},
    {u"G723", 8000, 1},  {u"DVI4", 8000, 1},   {u"DVI4", 16000, 1}, {u"LPC", 8000, 1},
    {u"PCMA", 8000, 1},  {u"G722", 8000, 1},   {u"L16", 44100, 2},  {u"L16", 44100, 1},
    {u"QCELP", 8000, 1}, {u"CN", 8000, 1},     {u"MPA", 90000, -1}, {u"G728", 8000, 1},
    {u"DVI4", 11025, 1}, {u"DVI4", 22050, 1},  {u"G729", 8000, 1},  {u"", -1, -1},
    {u"", -1, -1},       {u"", -1, -1},        {u"", -1, -1},       {u"", -1, -1},
    {u"", -1, -1},       {u"CelB", 90000, -1}, {u"JPEG", 90000, -1}, {u"", -1, -1},
    {u"nv", 90000, -1},  {u"", -1, -1},        {u"", -1, -1},       {u"H261", 90000, -1},
    {u"MPV", 90000, -1}, {u"MP2T", 90000, -1}, {u"H263", 90000, -1},
};

struct DynamicName {
  const WCHAR* name;
  CSdpMedia::SdpMediaIDs id;
};

// These ids are local identifiers, not the payload number in the "m=" line: format 97 mapped to
// "H264/90000" yields SDP_MEDIA_H264, which is 110.
constexpr DynamicName kDynamicNames[] = {
    {u"G726-40", CSdpMedia::SDP_MEDIA_G726_40}, {u"G726-32", CSdpMedia::SDP_MEDIA_G726_32},
    {u"G726-24", CSdpMedia::SDP_MEDIA_G726_24}, {u"G726-16", CSdpMedia::SDP_MEDIA_G726_16},
    {u"G729D", CSdpMedia::SDP_MEDIA_G729D},     {u"G729E", CSdpMedia::SDP_MEDIA_G729E},
    {u"GSM-EFR", CSdpMedia::SDP_MEDIA_GSM_EFR}, {u"L8", CSdpMedia::SDP_MEDIA_L8},
    {u"RED", CSdpMedia::SDP_MEDIA_RED},         {u"VDVI", CSdpMedia::SDP_MEDIA_VDVI},
    {u"G.722.1", CSdpMedia::SDP_MEDIA_G722_1},
    {u"telephone-event", CSdpMedia::SDP_MEDIA_TELEPHONE_EVENT},
    {u"tone", CSdpMedia::SDP_MEDIA_TONE},       {u"H263-1998", CSdpMedia::SDP_MEDIA_H263_1998},
    {u"H264", CSdpMedia::SDP_MEDIA_H264},
};

struct ExtensionFormat {
  const WCHAR* name;
  CSdpMedia::SdpMediaIDs id;
};

constexpr ExtensionFormat kExtensionFormats[] = {
    {u"wb", CSdpMedia::SDP_MEDIA_WB},
    {u"x-chat", CSdpMedia::SDP_MEDIA_X_CHAT},
    {u"x-phone", CSdpMedia::SDP_MEDIA_X_PHONE},
    {u"x-ft", CSdpMedia::SDP_MEDIA_X_FT},
};

// The token as a number when it is digits only (at most 9), else -1.
int NumericToken(const CString& token) {
  // Nine digits keep the value at or below 999999999, which fits a 32-bit int; ten could overflow
  // it.
  if (token.IsEmpty() || token.GetLength() > 9) return -1;
  int value = 0;
  for (int i = 0; i < token.GetLength(); ++i) {
    if (token[i] < u'0' || token[i] > u'9') return -1;
    value = value * 10 + (token[i] - u'0');
  }
  return value;
}

// The number after the n-th "/" of an rtpmap value, or -1 when there is none.
int RtpmapNumber(const CString& rtpmap, int slash) {
  // Starting at -1 makes the first search begin at index 0. For "L16/44100/2" and slash 2, the
  // slashes are found at 3 and 9, and the text from 10 on is "2".
  int at = -1;
  for (int i = 0; i < slash; ++i) {
    at = rtpmap.Find(u'/', at + 1);
    if (at < 0) return -1;
  }
  if (slash == 1 && at < 1) return -1;
  return static_cast<int>(ketrel_message::LeadingNumber(rtpmap.Mid(at + 1), 0x7FFFFFFF));
}

}  // namespace

CSdpMedia::CSdpMedia(const WCHAR* media_type, int port_number, const WCHAR* protocol_text,
                     const WCHAR* formats_text)
    : mediaType(Text(media_type)),
      port(port_number),
      portCount(1),
      protocol(Text(protocol_text)),
      formats(Text(formats_text)) {}

CSdpMedia::CSdpMedia(const CSdpMedia& other) = default;
CSdpMedia& CSdpMedia::operator=(const CSdpMedia& other) = default;
CSdpMedia::~CSdpMedia() = default;

void CSdpMedia::setMediaTitle(const WCHAR* text) { title = Text(text); }
void CSdpMedia::setBandwith(const WCHAR* text) { bandwidth = Text(text); }
void CSdpMedia::setEncKey(const WCHAR* text) { encryptionKey = Text(text); }

void CSdpMedia::setConnection(const WCHAR* address) {
  const CString text = Text(address);
  connection.Format(text.Find(u':') >= 0 ? u"IN IP6 %s" : u"IN IP4 %s", text.GetString());
}

const CString CSdpMedia::getConnection() const { return CSdpBody::getSubField(connection, 2); }

const CString CSdpMedia::getSdpMedia() const {
  CString out;
  if (portCount >= 2) {
    out.Format(u"m=%s %d/%d %s %s", mediaType.GetString(), port, portCount, protocol.GetString(),
               formats.GetString());
  } else {
    out.Format(u"m=%s %d %s %s", mediaType.GetString(), port, protocol.GetString(),
               formats.GetString());
  }
  // Each optional line brings its CRLF in front, so no separator follows the last one. The order
  // i, c, b, k, a is the one RFC 4566 lays down for a media description.
  if (!title.IsEmpty()) out += u"\r\ni=" + title;
  if (!connection.IsEmpty()) out += u"\r\nc=" + connection;
  if (!bandwidth.IsEmpty()) out += u"\r\nb=" + bandwidth;
  if (!encryptionKey.IsEmpty()) out += u"\r\nk=" + encryptionKey;
  if (getAttrCountAll() > 0) out += u"\r\n" + getSdpAttributes();
  return out;
}

void CSdpMedia::addMediaFormat(const WCHAR* format, const WCHAR* encoding, int clockRate,
                               int channels, const WCHAR* fmtp) {
  const CString token = Text(format);
  // An empty token is dropped before anything changes: it would leave a stray blank in formats,
  // and getSubField stops at the first empty field, hiding the formats after it.
  if (token.IsEmpty()) return;
  if (!formats.IsEmpty()) formats += u" ";
  formats += token;
  if (!Text(fmtp).IsEmpty()) addAttrNameValue(u"fmtp", token + u" " + Text(fmtp));
  if (Text(encoding).IsEmpty()) return;
  CString rtpmap;
  // Negative channels omit the last part and a negative clockRate omits both: "97 L16/8000/2", "97
  // L16/8000" or "97 L16".
  if (clockRate >= 0 && channels >= 0) {
    rtpmap.Format(u"%s %s/%d/%d", token.GetString(), encoding, clockRate, channels);
  } else if (clockRate >= 0) {
    rtpmap.Format(u"%s %s/%d", token.GetString(), encoding, clockRate);
  } else {
    rtpmap.Format(u"%s %s", token.GetString(), encoding);
  }
  addAttrNameValue(u"rtpmap", rtpmap);
}

int CSdpMedia::getMediaFormatCount() const {
  int count = 0;
  while (!CSdpBody::getSubField(formats, count).IsEmpty()) ++count;
  return count;
}

const CString CSdpMedia::getMediaFormat(int i) const { return CSdpBody::getSubField(formats, i); }

CSdpMedia::SdpMediaIDs CSdpMedia::getMediaID(int i) const {
  const CString token = getMediaFormat(i);
  if (token.IsEmpty()) return SDP_MEDIA_NONE;
  // The wildcard format gets its meaning from the "m=" line: the media type must be "message" and
  // all the text after the first slash must equal "MSRP", as in "TCP/MSRP".
  if (token[0] == u'*') {
    const int slash = protocol.Find(u'/');
    const bool msrp = EqualsNoCase(mediaType, u"message") && slash >= 0 &&
                      EqualsNoCase(protocol.Mid(slash + 1), u"MSRP");
    return msrp ? SDP_MEDIA_MSRP : SDP_MEDIA_NONE;
  }
  const int number = NumericToken(token);
  if (number < 0) {
    for (const ExtensionFormat& format : kExtensionFormats) {
      if (EqualsNoCase(token, format.name)) return format.id;
    }
    return SDP_MEDIA_NONE;
  }
  // Static numbers are their own id even where the enum has no name for them; its underlying type
  // is int, so the cast is well defined. From 96 on, the rtpmap encoding name decides.
  if (number <= 95) return static_cast<SdpMediaIDs>(number);
  const CString rtpmap = getAttrSubValue(u"rtpmap", token, u" ");
  if (rtpmap.IsEmpty()) return SDP_MEDIA_NONE;
  const int slash = rtpmap.Find(u'/');
  const CString encoding = slash < 0 ? rtpmap : rtpmap.Left(slash);
  // Whole names only: "G729" is not "G729D", "H263" is not "H263-1998".
  for (const DynamicName& name : kDynamicNames) {
    if (EqualsNoCase(encoding, name.name)) return name.id;
  }
  return SDP_MEDIA_NONE;
}

const CString CSdpMedia::getMimeSubType(int i) const {
  const CString token = getMediaFormat(i);
  if (token.IsEmpty() || token[0] == u'*') return token;
  const int number = NumericToken(token);
  if (number < 0) {
    for (const ExtensionFormat& format : kExtensionFormats) {
      if (EqualsNoCase(token, format.name)) return format.name;
    }
    return CString();
  }
  // The bound matches the 35 table entries and must be tested before the index is used. Number 0
  // gives "PCMU" at once; number 1 has an empty name and goes on to rtpmap.
  if (number <= 34 && kStaticPayloads[number].name[0] != 0) return kStaticPayloads[number].name;
  const CString rtpmap = getAttrSubValue(u"rtpmap", token, u" ");
  const int slash = rtpmap.Find(u'/');
  return slash < 0 ? rtpmap : rtpmap.Left(slash);
}

int CSdpMedia::getClockRate(int i) const {
  const CString token = getMediaFormat(i);
  const int number = NumericToken(token);
  if (number < 0) return -1;
  // Format 0 without an rtpmap gives the table's 8000; format 97 without one gives -1.
  const int from_rtpmap = RtpmapNumber(getAttrSubValue(u"rtpmap", token, u" "), 1);
  if (from_rtpmap >= 0) return from_rtpmap;
  return number <= 34 ? kStaticPayloads[number].clock_rate : -1;
}

int CSdpMedia::getNumChannels(int i) const {
  const CString token = getMediaFormat(i);
  const int number = NumericToken(token);
  if (number < 0) return -1;
  // An rtpmap value may leave the channels out: "PCMU/8000" has no second slash, so format 0 falls
  // back to the table's 1, and a dynamic number to -1.
  const int from_rtpmap = RtpmapNumber(getAttrSubValue(u"rtpmap", token, u" "), 2);
  if (from_rtpmap >= 0) return from_rtpmap;
  return number <= 34 ? kStaticPayloads[number].channels : -1;
}

const CString CSdpMedia::getFmtpField(int i) const {
  const CString token = getMediaFormat(i);
  if (token.IsEmpty()) return CString();
  return getAttrSubValue(u"fmtp", token, u" ");
}
