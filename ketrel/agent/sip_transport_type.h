// SIP_TRANSPORT_TYPE: the transports a request can name, with their Via texts and
// Contact suffixes. Only UDP has a connection class of its own: every other value
// goes over TCP.
#pragma once

#include "platform/base/types.h"

enum SIP_TRANSPORT_TYPE : int {
  SIP_TRANSPORT_UDP = 0,
  SIP_TRANSPORT_TCP = 1,
  SIP_TRANSPORT_TLS = 2,
  SIP_TRANSPORT_SCTP = 3,
};

// "UDP", "TCP", "TLS", "SCTP"; a value outside 0..3 reads as "TCP" (it is sent
// over TCP).
const WCHAR* SipTransportName(SIP_TRANSPORT_TYPE type);
// "", ";transport=tcp", ";transport=tls", ";transport=sctp"; a value outside 0..3
// reads as ";transport=tcp".
const WCHAR* SipTransportContactSuffix(SIP_TRANSPORT_TYPE type);
