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
}  // namespace

Backend RequestedBackend() {
  const char* value = std::getenv(kAudioBackendVariable);
  if (value != nullptr && std::strcmp(value, "null") == 0) return Backend::kNull;
  return Backend::kSdl;
}

bool AcquireSdlAudio() {
  std::lock_guard<std::mutex> lock(g_sdl_mutex);
  if (g_sdl_users == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  ++g_sdl_users;
  return true;
}

void ReleaseSdlAudio() {
  std::lock_guard<std::mutex> lock(g_sdl_mutex);
  if (g_sdl_users == 0) return;
  if (--g_sdl_users == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace platform::audio
