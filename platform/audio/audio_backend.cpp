// Backend choice and the counted SDL audio subsystem.
#include "platform/audio/audio_backend.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::audio {
namespace {
std::mutex g_sdl_mutex;
int g_sdl_users = 0;
bool g_sdl_unavailable = false;  // SDL found no audio driver once: not tried again
bool g_output_missing = false;    // no output device opened once: not tried again
bool g_capture_missing = false;   // likewise for capture
}  // namespace

Backend RequestedBackend() {
  const char* value = std::getenv(kAudioBackendVariable);
  if (value != nullptr && std::strcmp(value, "null") == 0) return Backend::kNull;
  return Backend::kSdl;
}

bool AcquireSdlAudio() {
  std::lock_guard<std::mutex> lock(g_sdl_mutex);
  if (g_sdl_unavailable) return false;
  if (g_sdl_users == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    g_sdl_unavailable = true;
    return false;
  }
  ++g_sdl_users;
  return true;
}

void MarkSdlDeviceMissing(bool capture) {
  std::lock_guard<std::mutex> lock(g_sdl_mutex);
  (capture ? g_capture_missing : g_output_missing) = true;
}

bool SdlDeviceMissing(bool capture) {
  std::lock_guard<std::mutex> lock(g_sdl_mutex);
  return capture ? g_capture_missing : g_output_missing;
}

void ReleaseSdlAudio() {
  std::lock_guard<std::mutex> lock(g_sdl_mutex);
  if (g_sdl_users == 0) return;
  if (--g_sdl_users == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace platform::audio
