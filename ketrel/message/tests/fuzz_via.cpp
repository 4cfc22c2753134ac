// Fuzz target: Via values, decoded, written back and decoded again.
#include "ketrel/message/sip_via.h"
#include "ketrel/message/tests/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SipVia via(FuzzText(data, size));
  if (via.isParsed()) {
    SipVia again(via.Encode());
    CString value;
    again.parameters.GetHeaderParam(u"branch", value);
  }
  return 0;
}
