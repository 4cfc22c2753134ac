// The process's one-shot sound: one wave-out device kept open from sound to sound
// while the format stays the same, so that a sound costs a block handed to the
// device thread. A new sound cuts the one playing without waiting for its device.
#include "platform/audio/play_sound.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/audio/wav_file.h"
#include "platform/audio/wave_out.h"
#include "platform/base/files.h"

namespace platform::audio {
namespace {

// One sound handed to the device; it lives until the device has returned it.
struct Playback {
  WAVEHDR header{};
  std::vector<uint8_t> samples;
  bool done = false;  // guarded by OneShot::state_mutex
};

// The one-shot device and the sounds it holds. Never destroyed: a sound started
// without waiting may still be playing on the device's thread when the process
// exits, and the device reads its samples until the very end.
// Lock order: call_mutex, then the wave-out locks, then state_mutex; the device's
// callback takes state_mutex only.
struct OneShot {
  std::mutex call_mutex;  // one Play at a time; guards device and format
  HWAVEOUT device = nullptr;
  WAVEFORMATEX format{};

  std::mutex state_mutex;
  std::condition_variable done_cv;
  std::shared_ptr<Playback> current;             // the last sound handed over
  std::vector<std::shared_ptr<Playback>> held;  // sounds the device has not returned
};

OneShot& Sound() {
  static auto* sound = new OneShot();
  return *sound;
}

std::atomic<uint64_t> g_sounds_started{0};

void OnDone(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  if (message != WOM_DONE) return;
  auto* sound = reinterpret_cast<OneShot*>(instance);
  const auto* header = reinterpret_cast<const WAVEHDR*>(param1);
  std::lock_guard<std::mutex> lock(sound->state_mutex);
  for (auto it = sound->held.begin(); it != sound->held.end(); ++it) {
    if (&(*it)->header != header) continue;
    (*it)->done = true;
    sound->held.erase(it);
    break;
  }
  sound->done_cv.notify_all();
}

bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
  return a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
         a.wBitsPerSample == b.wBitsPerSample;
}

// Stops what plays and closes the device (waiting for its thread).
// REQUIRES: call_mutex.
void CloseDevice(OneShot& sound) {
  if (sound.device == nullptr) return;
  waveOutReset(sound.device);  // every held sound comes back through OnDone
  waveOutClose(sound.device);
  sound.device = nullptr;
  std::lock_guard<std::mutex> lock(sound.state_mutex);
  for (auto& playback : sound.held) playback->done = true;
  sound.held.clear();
  sound.done_cv.notify_all();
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

BOOL Play(LPCWSTR name, UINT flags) {
  OneShot& sound = Sound();
  std::unique_lock<std::mutex> call(sound.call_mutex);
  if (name == nullptr) {
    CloseDevice(sound);
    return TRUE;
  }
  if (flags & SND_NOSTOP) {
    std::lock_guard<std::mutex> state(sound.state_mutex);
    if (sound.current != nullptr && !sound.current->done) return FALSE;
  }
  if ((flags & SND_ALIAS) || ((flags & SND_LOOP) && !(flags & SND_ASYNC))) return FALSE;
  std::optional<WavData> wav = LoadSound(name, flags);
  if (!wav || wav->samples.empty()) return FALSE;
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(wav->channels);
  format.nSamplesPerSec = static_cast<DWORD>(wav->sample_rate);
  format.wBitsPerSample = static_cast<WORD>(wav->bits_per_sample);
  format.nBlockAlign = static_cast<WORD>(wav->channels * wav->bits_per_sample / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  if (sound.device != nullptr && !SameFormat(sound.format, format)) CloseDevice(sound);
  if (sound.device == nullptr) {
    if (waveOutOpen(&sound.device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&OnDone),
                    reinterpret_cast<DWORD_PTR>(&sound), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
      sound.device = nullptr;
      return FALSE;
    }
    sound.format = format;
  }
  auto playback = std::make_shared<Playback>();
  playback->samples = std::move(wav->samples);
  playback->header.lpData = reinterpret_cast<LPSTR>(playback->samples.data());
  playback->header.dwBufferLength = static_cast<DWORD>(playback->samples.size());
  if (flags & SND_LOOP) {
    playback->header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    playback->header.dwLoops = 0xFFFFFFFFu;
  }
  waveOutPrepareHeader(sound.device, &playback->header, sizeof(WAVEHDR));
  {
    // Held before the device can return it: OnDone finds it here.
    std::lock_guard<std::mutex> state(sound.state_mutex);
    sound.held.push_back(playback);
  }
  if (ReplaceWaveOutBlocks(sound.device, &playback->header) != MMSYSERR_NOERROR) {
    std::lock_guard<std::mutex> state(sound.state_mutex);
    sound.held.pop_back();
    return FALSE;
  }
  g_sounds_started.fetch_add(1);
  std::unique_lock<std::mutex> state(sound.state_mutex);
  sound.current = playback;
  call.unlock();
  if (!(flags & SND_ASYNC)) sound.done_cv.wait(state, [&] { return playback->done; });
  return TRUE;
}

}  // namespace

uint64_t OneShotSoundsStarted() { return g_sounds_started.load(); }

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
