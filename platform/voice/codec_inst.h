// The codec record of the voice engine's interface, as the client reads and sets
// it (soft_ve.h) and the engine fills it (voice_engine.h).
#pragma once

#include "platform/base/types.h"

struct GIPS_CodecInst {
  int pltype;        // RTP payload type
  WCHAR plname[32];  // "PCMU", "PCMA", "G729"
  int plfreq;        // sampling frequency in Hz
  int pacsize;       // packet size in samples
  int rate;          // bit rate; kept as the engine's entry has it
};
