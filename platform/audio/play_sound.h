// One-shot sounds: sndPlaySound and PlaySound play a WAV file (a handset path, as
// "\Windows\notify.wav") or a WAV image in memory through a wave-out device of
// their own, kept open from sound to sound while the format stays. One sound at a
// time in the process; a new one cuts the old at its current 20 ms chunk.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/types.h"

constexpr UINT SND_SYNC = 0x0000;
constexpr UINT SND_ASYNC = 0x0001;
constexpr UINT SND_NODEFAULT = 0x0002;
constexpr UINT SND_MEMORY = 0x0004;
constexpr UINT SND_LOOP = 0x0008;
constexpr UINT SND_NOSTOP = 0x0010;
constexpr UINT SND_NOWAIT = 0x2000;
constexpr UINT SND_ALIAS = 0x10000;
constexpr UINT SND_FILENAME = 0x20000;

// Plays the sound; a null name stops the sound playing and closes the device (its
// recording, if any, is then complete). SND_SYNC returns when the
// sound has played (or was stopped by another thread); SND_LOOP (with SND_ASYNC)
// repeats until the next call; SND_NOSTOP refuses while a sound plays. FALSE for a
// file that cannot be read or is not 8/16-bit PCM, for aliases (there are no
// system sounds) and for SND_LOOP without SND_ASYNC. Thread-safe.
BOOL sndPlaySound(LPCWSTR lpszSound, UINT fuSound);
// As sndPlaySound; the module is not used (no sounds come from resources).
BOOL PlaySound(LPCWSTR pszSound, HMODULE hmod, DWORD fdwSound);

// The system's beep: a short 1 kHz tone (kMessageBeepMs at kMessageBeepRate Hz,
// 16-bit mono) played without waiting as the process's one-shot sound, so it stops
// the one playing. The type (0, MB_OK, MB_ICONHAND, ...) is accepted and ignored:
// there are no system sounds. FALSE when no device opens. Thread-safe.
BOOL MessageBeep(UINT type);

namespace platform::audio {
inline constexpr int kMessageBeepRate = 8000;
inline constexpr int kMessageBeepMs = 100;
inline constexpr int kMessageBeepHz = 1000;
// How many sounds sndPlaySound, PlaySound and MessageBeep have handed to the
// device since the process started. Thread-safe.
uint64_t OneShotSoundsStarted();
// The samples MessageBeep plays.
const std::vector<int16_t>& MessageBeepSamples();
}  // namespace platform::audio
