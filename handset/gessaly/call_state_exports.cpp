// The inline members of CCallState, exported by this library under their C++ names:
// including the class's header emits them here (see CCALLSTATE_INLINE).
#include "platform/devices/call_state.h"
