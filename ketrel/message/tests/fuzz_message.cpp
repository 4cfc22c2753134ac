// Fuzz target: whole SIP messages, parsed, read, encoded, answered and parsed
// again; as wire bytes, what the model encodes must parse and encode the same.
#include <cstdlib>
#include <string>

#include "ketrel/message/sip_contact.h"
#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_list_headers.h"
#include "ketrel/message/sip_message.h"
#include "ketrel/message/sip_name_addr.h"
#include "ketrel/message/tests/fuzz_input.h"

namespace {

// Runs each input along two paths. WireRoundTrip takes it as raw bytes and aborts, which the
// fuzzer reports as a crash, when the model's own encoding is refused or changes on a second pass.
// The entry point then decodes the same input to wide text and walks the accessors, dropping their
// results.
void WireRoundTrip(const uint8_t* data, size_t size) {
  CSipMessage message;
  if (!message.ParseBytes(reinterpret_cast<const char*>(data), size)) return;
  const std::string encoded = message.EncodeBytes();
  CSipMessage again;
  if (!again.ParseBytes(encoded.data(), encoded.size())) abort();
  // Compared with the first encoding, not with the input: parsing may normalise a message, but the
  // normalised form has to be stable.
  if (again.EncodeBytes() != encoded) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WireRoundTrip(data, size);
  CSipMessage message(FuzzText(data, size));
  CString host;
  int port = 0;
  message.GetDestination(host, port);
  message.GetViaAddress(host, port);
  message.GetBodyKind();
  if (message.parsed && message.headers != nullptr) {
    CSipHeaderSet* headers = message.headers;
    if (headers->contact != nullptr) {
      // Runs from -1 to the count itself, so the accessors also get an index on each side of the
      // valid range.
      for (int i = -1; i <= headers->contact->GetTokenCount(); ++i) {
        headers->contact->GetAddressPort(i);
        headers->contact->GetExtParam(i, u"reg-id");
        headers->contact->GetUserAndHost(i);
      }
    }
    for (SipRoute* routes : {headers->route, headers->recordRoute}) {
      if (routes == nullptr) continue;
      for (int i = -1; i <= routes->count; ++i) routes->GetEntry(i);
      routes->Encode();
    }
    if (headers->from != nullptr) headers->from->Encode();
    const CString encoded = message.Encode();
    CSipMessage again(encoded);
    if (message.isRequest) {
      // A response is built only from a request.
      CSipResponseBuilder builder(&message);
      builder.Build(200, nullptr);
      CSipMessage response(builder.GetText());
    }
  }
  return 0;
}
