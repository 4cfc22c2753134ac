// Which audio backend plays and records: SOFTPHONE_AUDIO ("null" or "sdl"; unset
// means "sdl" with the null device as fallback), and the shared SDL audio start-up.
#pragma once

namespace platform::audio {

inline constexpr const char* kAudioBackendVariable = "SOFTPHONE_AUDIO";
inline constexpr const char* kRecordDirVariable = "SOFTPHONE_AUDIO_RECORD_DIR";
inline constexpr const char* kMicrophoneVariable = "SOFTPHONE_MIC";

enum class Backend { kNull, kSdl };

// The backend the environment asks for, read on every call.
Backend RequestedBackend();

// Starts SDL's audio subsystem (counted); false when SDL has no audio driver.
// Every successful call is paired with ReleaseSdlAudio. Thread-safe.
// A process that found no driver once does not try again (headless runs stay
// quiet and fast).
bool AcquireSdlAudio();
void ReleaseSdlAudio();

// Remembers that no SDL output (or capture) device opened, so that later opens go
// straight to the null device. Thread-safe.
void MarkSdlDeviceMissing(bool capture);
bool SdlDeviceMissing(bool capture);

}  // namespace platform::audio
