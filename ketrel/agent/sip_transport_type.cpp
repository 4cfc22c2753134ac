// Transport names and Contact suffixes by SIP_TRANSPORT_TYPE.
#include "ketrel/agent/sip_transport_type.h"

namespace {

// The enum's value is the index, so entries stand in the order UDP 0, TCP 1, TLS 2, SCTP 3.
const WCHAR* const kNames[] = {u"UDP", u"TCP", u"TLS", u"SCTP"};
const WCHAR* const kSuffixes[] = {u"", u";transport=tcp", u";transport=tls", u";transport=sctp"};

bool InTable(SIP_TRANSPORT_TYPE type) {
  // The enum is a plain int underneath, so a value such as 7 can arrive.
  return static_cast<int>(type) >= 0 && static_cast<int>(type) <= 3;
}

}  // namespace

const WCHAR* SipTransportName(SIP_TRANSPORT_TYPE type) {
  return InTable(type) ? kNames[type] : kNames[SIP_TRANSPORT_TCP];
}

const WCHAR* SipTransportContactSuffix(SIP_TRANSPORT_TYPE type) {
  return InTable(type) ? kSuffixes[type] : kSuffixes[SIP_TRANSPORT_TCP];
}
