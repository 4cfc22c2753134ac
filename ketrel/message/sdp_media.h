// One SDP media description: the "m=" fields, optional "i=", "c=", "b=", "k="
// lines, media attributes, and helpers that interpret RTP payload formats.
#pragma once

#include "ketrel/message/sdp_attr_container.h"

class CSdpMedia : public CSdpAttrContainer {
 public:
  // Identifier of one media format (see getMediaID); 0 to 95 are static types.
  enum SdpMediaIDs : int {
    SDP_MEDIA_NONE = -1,
    SDP_MEDIA_G726_40 = 96,
    SDP_MEDIA_G726_32 = 97,
    SDP_MEDIA_G726_24 = 98,
    SDP_MEDIA_G726_16 = 99,
    SDP_MEDIA_G729D = 100,
    SDP_MEDIA_G729E = 101,
    SDP_MEDIA_GSM_EFR = 102,
    SDP_MEDIA_L8 = 103,
    SDP_MEDIA_RED = 104,
    SDP_MEDIA_VDVI = 105,
    SDP_MEDIA_G722_1 = 106,
    SDP_MEDIA_TELEPHONE_EVENT = 107,
    SDP_MEDIA_TONE = 108,
    SDP_MEDIA_H263_1998 = 109,
    SDP_MEDIA_H264 = 110,
    SDP_MEDIA_X_CHAT = 120,
    SDP_MEDIA_WB = 121,
    SDP_MEDIA_X_PHONE = 122,
    SDP_MEDIA_X_FT = 123,
    SDP_MEDIA_MSRP = 124,
  };

  CSdpMedia(const WCHAR* mediaType, int port, const WCHAR* protocol, const WCHAR* formats);
  CSdpMedia(const CSdpMedia& other);
  CSdpMedia& operator=(const CSdpMedia& other);
  virtual ~CSdpMedia();

  const CString getMediaType() const { return mediaType; }
  int getPortNum() const { return port; }
  void setPortNum(int value) { port = value; }
  int getPortCount() const { return portCount; }
  void setPortCount(int n) { portCount = n < 2 ? 1 : n; }
  const CString getProtocol() const { return protocol; }
  void setMediaTitle(const WCHAR* text);
  const CString getMediaTitle() const { return title; }
  void setBandwith(const WCHAR* text);
  const CString getBandwidth() const { return bandwidth; }
  void setEncKey(const WCHAR* text);
  const CString getEncKey() const { return encryptionKey; }
  const CString getMediaFormatAll() const { return formats; }
  // "IN IP6 addr" when the address holds ':', else "IN IP4 addr".
  void setConnection(const WCHAR* address);
  // The address field of the connection.
  const CString getConnection() const;

  // The media description lines, CRLF-separated, none after the last.
  const CString getSdpMedia() const;
  // Appends a format with optional fmtp (first) and rtpmap attributes.
  void addMediaFormat(const WCHAR* format, const WCHAR* encoding, int clockRate, int channels,
                      const WCHAR* fmtp);
  int getMediaFormatCount() const;
  const CString getMediaFormat(int i) const;
  SdpMediaIDs getMediaID(int i) const;
  const CString getMimeSubType(int i) const;
  int getClockRate(int i) const;
  int getNumChannels(int i) const;
  const CString getFmtpField(int i) const;

 private:
  CString mediaType;
  int port;
  int portCount;
  CString protocol;
  CString formats;
  CString title;
  CString connection;
  CString bandwidth;
  CString encryptionKey;
};
