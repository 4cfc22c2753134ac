// Fuzz target: SIP URIs and name-address values, decoded and written back.
#include "ketrel/message/sip_name_addr.h"
#include "ketrel/message/sip_url.h"
#include "ketrel/message/tests/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CString text = FuzzText(data, size);
  SipURL url(text);
  if (url.isParsed()) {
    SipURL again(url.Encode());
    url.GetPortNumber(5060);
    url.GetHostAndAddress();
  }
  SipNameAddr addr(text);
  if (addr.isParsed()) SipNameAddr again(addr.Encode());
  return 0;
}
