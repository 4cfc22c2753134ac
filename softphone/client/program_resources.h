// The resources the program itself carries, beside those of the resource library:
// its icon 1129 (32 x 32 and 16 x 16) for the window and the tray, and its version
// resource.
#pragma once

#include "platform/base/types.h"

inline constexpr UINT kProgramIconId = 1129;
// The program's version, a.b.c.d.
inline constexpr WORD kProgramVersion[4] = {1, 0, 0, 0};

// Makes the program module (GetModuleHandleW(nullptr)) carry the resources above.
// Idempotent; any thread.
void RegisterProgramResources();
