// Fuzz target: SDP bodies, parsed, queried per media and format, written back.
#include "ketrel/message/sdp_body.h"
#include "ketrel/message/tests/fuzz_input.h"

// Parses the input, queries it and parses its written form again. The caps of 16 media and 32
// formats keep inputs with very long lists quick.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CSdpBody body(FuzzText(data, size));
  for (int m = 0; m < body.getMediaCount() && m < 16; ++m) {
    CSdpMedia* media = body.getSdpMedia(m);
    media->getConnection();
    const int formats = media->getMediaFormatCount();
    // Using <= also asks for the index just past the last format.
    for (int f = 0; f <= formats && f < 32; ++f) {
      media->getMediaID(f);
      media->getMimeSubType(f);
      media->getClockRate(f);
      media->getNumChannels(f);
      media->getFmtpField(f);
    }
  }
  body.getAttrForXType();
  CSdpBody again(body.getSdpBodyRawMessage());
  return 0;
}
