// An SDP session description (RFC 4566): session fields, time descriptions,
// session attributes and media descriptions; parsed from and written to text.
// One thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "ketrel/message/sdp_media.h"

struct SdpTimeDesc {
  unsigned long start = 0;
  unsigned long stop = 0;
  std::vector<CString> repeats;  // "r=" values without their prefix
};

class CSdpBody : public CSdpAttrContainer {
 public:
  // Conference types written as the session attribute "x-type".
  enum X_CONF_TYPE_VALUES {
    X_CONF_TYPE_NONE = 0,
    X_CONF_TYPE_I = 1,
    X_CONF_TYPE_T = 2,
    X_CONF_TYPE_A = 3,
    X_CONF_TYPE_D = 4,
    X_CONF_TYPE_C = 5,
    X_CONF_TYPE_J = 6,
    X_CONF_TYPE_R = 7,
    X_CONF_TYPE_B = 8,
    X_CONF_TYPE_E = 9,
  };

  // An empty description with one time description {0, 0}.
  CSdpBody(const CString& sessionName, CString version);
  // Parses a description; lines end at CRLF or LF; parsing never fails.
  explicit CSdpBody(const CString& text);
  CSdpBody(const CSdpBody& other);
  CSdpBody& operator=(const CSdpBody& other);
  ~CSdpBody();

  // The text, ending with CRLF.
  const CString getSdpBodyRawMessage() const;

  void setOwner(const CString& user, CString address, const CString& addressType);
  const CString getOwnerID() const;
  const CString getOwnerAddr() const;
  const CString getSessionName() const { return sessionName; }
  void setSessionName(const CString& text) { sessionName = text; }
  void setConnection(const CString& address, CString addressType);
  const CString getConnAddr() const;

  void setSessionTime(unsigned long start, unsigned long stop);
  unsigned long getSessionStartTime() const;
  unsigned long getSessionEndTime() const;

  const CString getOptInfo() const { return info; }
  void setOptInfo(const WCHAR* text);
  const CString getOptUri() const { return uri; }
  void setOptUri(const WCHAR* text);
  const CString getOptEmail() const { return email; }
  void setOptEmail(const WCHAR* text);
  const CString getOptPhone() const { return phone; }
  void setOptPhone(const WCHAR* text);
  const CString getOptBandwidth() const { return bandwidth; }
  void setOptBandwidth(const WCHAR* text);
  const CString getOptTimezone() const { return timezone; }
  void setOptTimezone(const WCHAR* text);
  const CString getOptEncKey() const { return encryptionKey; }
  void setOptEncKey(const WCHAR* text);

  // Appends a copy; the returned media is owned by the body.
  CSdpMedia* addMedia(CSdpMedia& media);
  CSdpMedia* addMedia(CSdpMedia::SdpMediaIDs id, int port, const WCHAR* protocol,
                      const WCHAR* mediaType, const WCHAR* format);
  bool removeMedia(int index);
  int getMediaCount() const { return static_cast<int>(media.size()); }
  // Null out of range; owned by the body.
  CSdpMedia* getSdpMedia(int index) const;
  int findMediaType(const WCHAR* mediaType) const;
  int findMediaType(CSdpMedia::SdpMediaIDs id) const;
  int getSdpMediaID(int mediaIndex, int format) const;
  const CString getMediaType(int index) const;
  int getMediaPort(int index) const;
  const CString getMediaProtocol(int index) const;
  const CString getMediaPayloadFormat(int index) const;
  const CString getMediaSubType(int mediaIndex, int format) const;

  void addAttrForXType(X_CONF_TYPE_VALUES type);
  X_CONF_TYPE_VALUES getAttrForXType() const;

  // Blank-separated field `index` of `text` (from 0); the walk stops at the
  // first empty field; "" past the end.
  static const CString getSubField(const CString& text, int index);
  static void getSubField(CString& result, const CString& text, int index);
  static unsigned long convertTimeToNtpTimestamp(unsigned long seconds);
  static unsigned long getCurrentNtpTimestamp();

 private:
  void Parse(const CString& text);
  void CopyFrom(const CSdpBody& other);

  CString version;
  CString owner;
  CString sessionName;
  CString info;
  CString uri;
  CString email;
  CString phone;
  CString connection;
  CString bandwidth;
  std::vector<std::unique_ptr<SdpTimeDesc>> times;
  CString timezone;
  CString encryptionKey;
  std::vector<std::unique_ptr<CSdpMedia>> media;
};
