// Pandrel, the P2040 handset's notification broker: turns the platform's slide
// position and cellular phone status into registered window messages posted to one
// window. Callers load it by name ("Pandrel.dll") and bind its two exports.
#pragma once

#include "platform/base/types.h"

#define PANDREL_API __attribute__((visibility("default")))

extern "C" {

// Makes `window` the target and starts the four registry watches (after closing any
// left from an earlier registration). -1 for a null window (nothing started), else 0.
// The messages are posted from the platform's notification thread.
PANDREL_API int DEXA2040_RODIDODOZA_REGISTER(HWND window);

// Closes the watches; calling it again closes nothing. Answers 0.
PANDREL_API int DEXA2040_RODIDODOZA_CLOSE();

}  // extern "C"
