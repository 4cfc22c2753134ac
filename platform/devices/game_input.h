// The game-input capture of the handset's hardware keys (GXOpenInput and its
// companions), and the source the hardware keys come from. The shell keeps some
// keys for itself (Talk, End, the volume keys and the application keys): a program
// gets them only while it holds the capture open and not suspended. Every other
// hardware key goes to the focus window as a keyboard key does. State is per
// process; every function is thread-safe.
#pragma once

#include "platform/base/types.h"

// Opens the capture: 1, or 0 when it is open already. It starts resumed.
int GXOpenInput();
// Closes it: 1, or 0 when it was not open.
int GXCloseInput();
// Suspends or resumes an open capture: 1, or 0 when it is not open.
int GXSuspend();
int GXResume();

namespace platform::devices {

// The keys the shell keeps unless a program captures them: VK_F3 (Talk), VK_F4
// (End), VK_F6 and VK_F7 (volume) and the application keys 0xC1 to 0xC6.
bool IsShellKey(UINT virtual_key);

// Open and not suspended.
bool GameInputCaptured();

// A hardware key goes down or up: it reaches the program (keybd_event) unless it is
// a shell key while nothing captures the keys; then the shell takes it and the
// result is false. The keypad's "*" (42) and "#" (VK_SPACE) carry the scan codes
// that make them type their characters.
bool HardwareKey(UINT virtual_key, bool down);

// Presses the shell kept since the last reset (key downs only), for tests.
int ShellTakenKeys();

// Closes the capture and clears the count (between tests).
void ResetGameInput();

}  // namespace platform::devices
