// Holding the handset's hardware keys for the program (the game-input capture):
// counted, so that a notice or dialog that takes and gives them back does not
// release them while the keyset window still holds them.
#pragma once

// Takes the keys; the first holder captures them (GXOpenInput, GXResume). Any
// thread.
void AcquireHardwareKeys();
// Gives one hold back; the last one releases the capture (GXSuspend,
// GXCloseInput). Unbalanced calls are ignored. Any thread.
void ReleaseHardwareKeys();
// Number of holds now (0: the keys are the system's).
int HardwareKeyHolds();
