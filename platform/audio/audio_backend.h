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
bool AcquireSdlAudio();
void ReleaseSdlAudio();

}  // namespace platform::audio
