// CSipParam: the request record of the client's generic request builder, also
// kept by the settings object for the automatic re-REGISTER and handed to the
// application after each one.
#pragma once

#include "ketrel/message/sip_message.h"
#include "platform/base/cstring.h"

// Body kinds of a CSipParam.
constexpr int SIP_PARAM_BODY_SDP = 1;   // body is a CSdpBody
constexpr int SIP_PARAM_BODY_XML = 2;   // body is a CXmlDoc
constexpr int SIP_PARAM_BODY_TEXT = 3;  // body is a CString
constexpr int SIP_PARAM_BODY_NONE = 4;

// A plain record (no virtual operations); copied and filled by its users on one
// thread at a time. Addresses are written without the "sip:" scheme.
class CSipParam {
 public:
  CSipParam() = default;

  bool hasExpires = false;  // the request carries an Expires header with `expires`
  bool hasContact = false;  // the request carries a Contact header
  SIP_METHOD_TYPE method = SIP_METHOD_UNKNOWN;
  CString requestUri;  // written as given
  CString fromAddress;
  CString fromDisplayName;
  CString toAddress;
  CString toDisplayName;
  CString destHost;  // where the request is sent
  int destPort = 5060;
  CString contentType;  // empty: the default of the body kind
  int bodyKind = SIP_PARAM_BODY_NONE;
  void* body = nullptr;  // by bodyKind; the caller keeps ownership
  int expires = 0;       // seconds, used when hasExpires
  CString contact;       // empty: the client's own Contact
};
