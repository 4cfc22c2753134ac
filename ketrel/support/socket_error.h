// The calling thread's last error after a failed socket call, as a Windows
// socket number.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace ketrel {

constexpr DWORD kWsaEinval = 10022;

// Sets the thread's last error from errno (the Windows socket number for it)
// and returns that number.
DWORD SetLastErrorFromSocketErrno();

// The system's text for a Windows socket number (or one of the few other codes
// socket work reports); empty when there is none.
std::string SocketErrorText(DWORD code);

}  // namespace ketrel
