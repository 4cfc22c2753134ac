// Fuzz target: Digest challenges and credentials, answered and checked.
#include "ketrel/message/sip_authentication.h"
#include "ketrel/message/tests/fuzz_input.h"

// Takes one input through decoding, encoding, answering with and without a qop, the server check
// and copying; results are dropped, so it looks for crashes, not wrong values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SipAuthentication header(FuzzText(data, size), false);
  header.Encode();
  header.credentials(u"alice", u"secret", u"INVITE", u"sip:bob@pbx", u"auth", nullptr);
  header.credentials(u"alice", u"secret", u"INVITE", u"sip:bob@pbx", nullptr, nullptr);
  // The header's own realm, nonce and URI are passed back so that those comparisons can match.
  header.authAccepted(u"secret", u"INVITE", nullptr, header.realm, header.nonce, header.uri);
  SipAuthentication copy(header);
  return 0;
}
