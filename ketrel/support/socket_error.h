// The calling thread's last error after a failed socket call, as a Windows
// socket number.
#pragma once

#include "platform/base/types.h"

namespace ketrel {

constexpr DWORD kWsaEinval = 10022;

// Sets the thread's last error from errno (the Windows socket number for it)
// and returns that number.
DWORD SetLastErrorFromSocketErrno();

}  // namespace ketrel
