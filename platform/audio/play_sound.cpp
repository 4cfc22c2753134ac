// The process's one-shot sound: one wave-out device per sound, stopped and closed
// by the next call.
#include "platform/audio/play_sound.h"

#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/audio/wav_file.h"
#include "platform/audio/wave_out.h"
#include "platform/base/files.h"

namespace platform::audio {
namespace {

struct Playback {
  HWAVEOUT device = nullptr;
  WAVEHDR header{};
  std::vector<uint8_t> samples;
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
};

std::mutex g_sound_mutex;

// The sound playing now. It is never destroyed: a sound started without waiting
// may still be playing on its device's thread when the process exits, and the
// device reads its samples until the very end.
std::shared_ptr<Playback>& Current() {
  static auto* current = new std::shared_ptr<Playback>();
  return *current;
}

void OnDone(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
  if (message != WOM_DONE) return;
  auto* playback = reinterpret_cast<Playback*>(instance);
  std::lock_guard<std::mutex> lock(playback->mutex);
  playback->done = true;
  playback->cv.notify_all();
}

// REQUIRES: g_sound_mutex.
void StopCurrent() {
  if (Current() == nullptr) return;
  waveOutReset(Current()->device);
  waveOutUnprepareHeader(Current()->device, &Current()->header, sizeof(WAVEHDR));
  waveOutClose(Current()->device);
  Current().reset();
}

std::optional<WavData> LoadSound(LPCWSTR sound, UINT flags) {
  if (flags & SND_MEMORY) {
    // An image in memory: its RIFF size says how far it reaches.
    const auto* bytes = reinterpret_cast<const uint8_t*>(sound);
    const uint32_t riff = static_cast<uint32_t>(bytes[4]) | (static_cast<uint32_t>(bytes[5]) << 8) |
                          (static_cast<uint32_t>(bytes[6]) << 16) | (static_cast<uint32_t>(bytes[7]) << 24);
    return ParseWav(bytes, static_cast<size_t>(riff) + 8);
  }
  const std::string path = platform::HostPath(sound);
  if (path.empty()) return std::nullopt;
  return ReadWavFile(path);
}

BOOL Play(LPCWSTR sound, UINT flags) {
  std::unique_lock<std::mutex> lock(g_sound_mutex);
  if (sound == nullptr) {
    StopCurrent();
    return TRUE;
  }
  if ((flags & SND_NOSTOP) && Current() != nullptr) {
    std::lock_guard<std::mutex> state(Current()->mutex);
    if (!Current()->done) return FALSE;
  }
  if ((flags & SND_ALIAS) || ((flags & SND_LOOP) && !(flags & SND_ASYNC))) return FALSE;
  std::optional<WavData> wav = LoadSound(sound, flags);
  if (!wav || wav->samples.empty()) return FALSE;
  StopCurrent();
  auto playback = std::make_shared<Playback>();
  playback->samples = std::move(wav->samples);
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(wav->channels);
  format.nSamplesPerSec = static_cast<DWORD>(wav->sample_rate);
  format.wBitsPerSample = static_cast<WORD>(wav->bits_per_sample);
  format.nBlockAlign = static_cast<WORD>(wav->channels * wav->bits_per_sample / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  if (waveOutOpen(&playback->device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&OnDone),
                  reinterpret_cast<DWORD_PTR>(playback.get()), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    return FALSE;
  }
  playback->header.lpData = reinterpret_cast<LPSTR>(playback->samples.data());
  playback->header.dwBufferLength = static_cast<DWORD>(playback->samples.size());
  if (flags & SND_LOOP) {
    playback->header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    playback->header.dwLoops = 0xFFFFFFFFu;
  }
  waveOutPrepareHeader(playback->device, &playback->header, sizeof(WAVEHDR));
  if (waveOutWrite(playback->device, &playback->header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
    waveOutUnprepareHeader(playback->device, &playback->header, sizeof(WAVEHDR));
    waveOutClose(playback->device);
    return FALSE;
  }
  Current() = playback;
  lock.unlock();
  if (!(flags & SND_ASYNC)) {
    std::unique_lock<std::mutex> state(playback->mutex);
    playback->cv.wait(state, [&] { return playback->done; });
  }
  return TRUE;
}

}  // namespace

const std::vector<int16_t>& MessageBeepSamples() {
  static const auto* samples = [] {
    auto* out = new std::vector<int16_t>();
    const int count = kMessageBeepRate * kMessageBeepMs / 1000;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < count; ++i) {
      out->push_back(static_cast<int16_t>(
          std::lround(12000.0 * std::sin(2.0 * pi * kMessageBeepHz * i / kMessageBeepRate))));
    }
    return out;
  }();
  return *samples;
}

}  // namespace platform::audio

BOOL sndPlaySound(LPCWSTR lpszSound, UINT fuSound) { return platform::audio::Play(lpszSound, fuSound); }

BOOL PlaySound(LPCWSTR pszSound, HMODULE, DWORD fdwSound) { return platform::audio::Play(pszSound, fdwSound); }

BOOL MessageBeep(UINT) {
  static const auto* image = new std::vector<uint8_t>(platform::audio::WavImage(
      platform::audio::kMessageBeepRate, platform::audio::MessageBeepSamples()));
  return platform::audio::Play(reinterpret_cast<LPCWSTR>(image->data()), SND_MEMORY | SND_ASYNC);
}
