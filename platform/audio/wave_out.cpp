// Wave-out devices: a table of open devices, each with a thread that plays the
// queued blocks in 20 ms chunks through its sink and returns them with WOM_DONE.
// Lock order: the device table's lock, then one device's lock; no callback runs
// under either.
#include "platform/audio/wave_out.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/audio/audio_sink.h"
#include "platform/base/handles.h"

namespace platform::audio {
namespace {

constexpr DWORD kLoopForever = 0xFFFFFFFFu;
// What a pushed device's output may hold unheard before pushed chunks are dropped.
constexpr std::chrono::milliseconds kPushedDelayCap{100};
// How long a device plays nothing before its sink lets the output go.
constexpr std::chrono::seconds kIdleRelease{5};

// A device's id comes from the process's handle table, so that wave-out handles
// never share a value with another handle; the table here owns the device.
class WaveOutDevice : public platform::KernelObject {
 public:
  WaveOutDevice(const PcmFormat& format, WAVEOUTPROC callback, DWORD_PTR instance)
      : format_(format), callback_(callback), instance_(instance) {}

  void set_id(uint32_t id) { id_ = id; }
  uint32_t id() const { return id_; }

  HWAVEOUT handle() const { return reinterpret_cast<HWAVEOUT>(static_cast<uintptr_t>(id_)); }

  // A pushed device opens its sink and starts no thread.
  void Start(bool pushed) {
    sink_ = OpenAudioSink(format_, id_);
    pushed_ = pushed;
    if (!pushed) thread_ = std::thread([this] { Run(); });
  }

  bool pushed() const { return pushed_; }

  // Plays one pushed chunk at the volume, under the lock so that Stop cannot take
  // the sink away meanwhile.
  void Push(const uint8_t* data, size_t size, DWORD master) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_ || paused_ || sink_ == nullptr) return;
    if (sink_->Unheard() > kPushedDelayCap) return;
    chunk_.assign(data, data + size);
    ApplyVolume(master);
    sink_->Play(chunk_.data(), chunk_.size());
  }

  MMRESULT Write(WAVEHDR* header) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (pushed_) return MMSYSERR_NOTSUPPORTED;
    if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
    if (Holds(header)) return MMSYSERR_INVALPARAM;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    queue_.push_back(header);
    lock.unlock();
    cv_.notify_all();
    return MMSYSERR_NOERROR;
  }

  MMRESULT Unprepare(WAVEHDR* header) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Holds(header)) return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
  }

  // A block this device holds keeps its state; any other block's stale DONE and
  // INQUEUE flags are cleared.
  void Prepare(WAVEHDR* header) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Holds(header)) return;
    header->dwFlags = (header->dwFlags & ~(WHDR_DONE | WHDR_INQUEUE)) | WHDR_PREPARED;
  }

  void SetPaused(bool paused) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      paused_ = paused;
    }
    cv_.notify_all();
    if (paused) sink_->Flush();
  }

  void BreakLoop() {
    std::lock_guard<std::mutex> lock(mutex_);
    break_loop_ = true;
  }

  void Reset() {
    std::unique_lock<std::mutex> lock(mutex_);
    ReturnHeld(lock);
    cv_.notify_all();
    // From the device thread (a callback) the blocks go back once the callback returns.
    if (std::this_thread::get_id() == thread_.get_id()) return;
    cv_.wait(lock, [this] { return returning_.empty() && !delivering_; });
  }

  // Cuts what plays at its chunk and queues `header` in place of every held block,
  // which go back afterwards on the device thread; nothing is waited for.
  MMRESULT Replace(WAVEHDR* header) {
    std::unique_lock<std::mutex> lock(mutex_);
    if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
    if (Holds(header)) return MMSYSERR_INVALPARAM;
    ReturnHeld(lock);
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    queue_.push_back(header);
    lock.unlock();
    cv_.notify_all();
    return MMSYSERR_NOERROR;
  }

  // False while blocks are queued. A completion still running is waited for.
  bool CanClose() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return !delivering_; });
    return queue_.empty() && finished_ == nullptr && returning_.empty();
  }

  bool OnDeviceThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    sink_.reset();
  }

  void Notify(UINT message, DWORD_PTR param1) {
    if (callback_ != nullptr) callback_(handle(), message, instance_, param1, 0);
  }

  DWORD volume() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return volume_;
  }
  void set_volume(DWORD volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    volume_ = volume;
    own_volume_ = true;
  }

  bool RecordTo(const std::string& path) { return sink_ != nullptr && sink_->RecordTo(path); }
  std::string BackendName() const { return sink_ != nullptr ? sink_->Name() : ""; }

 private:
  // True while the block is queued, playing or waiting to be returned. REQUIRES: mutex_.
  bool Holds(const WAVEHDR* header) const {
    if (header == finished_) return true;
    for (const WAVEHDR* h : queue_) {
      if (h == header) return true;
    }
    for (const WAVEHDR* h : returning_) {
      if (h == header) return true;
    }
    return false;
  }
  // Moves every held block to the ones to return (the device thread gives them back
  // with WOM_DONE) and drops what the sink still holds, the lock let go meanwhile.
  // The caller wakes the device thread once it has made its own changes.
  // REQUIRES: `lock` holds mutex_; it holds it again on return.
  void ReturnHeld(std::unique_lock<std::mutex>& lock) {
    if (finished_ != nullptr) returning_.push_back(finished_);
    finished_ = nullptr;
    for (WAVEHDR* held : queue_) returning_.push_back(held);
    queue_.clear();
    offset_ = 0;
    loops_left_ = 0;
    break_loop_ = false;
    lock.unlock();
    sink_->Flush();
    lock.lock();
  }
  void Run();
  // Copies the next chunk of the front block into chunk_, moves the position on and
  // leaves the block in finished_ when it has played out. REQUIRES: mutex_.
  void TakeChunk();
  void ApplyVolume(DWORD master);

  uint32_t id_ = 0;
  const PcmFormat format_;
  const WAVEOUTPROC callback_;
  const DWORD_PTR instance_;
  std::unique_ptr<AudioSink> sink_;
  std::thread thread_;
  bool pushed_ = false;  // set before the handle is published

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<WAVEHDR*> queue_;
  std::deque<WAVEHDR*> returning_;
  size_t offset_ = 0;
  DWORD loops_left_ = 0;
  bool break_loop_ = false;
  bool paused_ = false;
  bool closing_ = false;
  bool delivering_ = false;
  WAVEHDR* finished_ = nullptr;  // played out, returned after its last chunk's time
  bool sink_released_ = false;   // idle and the sink's output let go (device thread only)
  DWORD volume_ = 0xFFFFFFFFu;
  bool own_volume_ = false;  // volume_ was set: it, not the master, is the gain
  std::vector<uint8_t> chunk_;
};

std::mutex g_table_mutex;
std::map<uint32_t, std::shared_ptr<WaveOutDevice>> g_devices;
DWORD g_master_volume = 0xFFFFFFFFu;
std::vector<DriverMessage> g_driver_messages;

DWORD MasterVolume() {
  std::lock_guard<std::mutex> lock(g_table_mutex);
  return g_master_volume;
}

std::shared_ptr<WaveOutDevice> Find(HWAVEOUT hwo) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(hwo);
  if (value > 0xFFFFFFFFu) return nullptr;
  std::lock_guard<std::mutex> lock(g_table_mutex);
  auto it = g_devices.find(static_cast<uint32_t>(value));
  return it == g_devices.end() ? nullptr : it->second;
}

void WaveOutDevice::TakeChunk() {
  WAVEHDR* header = queue_.front();
  const bool looping = (header->dwFlags & WHDR_BEGINLOOP) && (header->dwFlags & WHDR_ENDLOOP);
  if (offset_ == 0 && loops_left_ == 0) {
    loops_left_ = looping ? (header->dwLoops == 0 ? 1 : header->dwLoops) : 1;
  }
  const size_t length = header->lpData != nullptr ? header->dwBufferLength : 0;
  const size_t frame = static_cast<size_t>(format_.channels * format_.bits_per_sample / 8);
  size_t take = length - offset_;
  if (take > format_.ChunkBytes()) take = format_.ChunkBytes();
  take -= take % frame;
  if (take == 0) take = length - offset_;  // a tail shorter than one sample frame
  chunk_.assign(reinterpret_cast<const uint8_t*>(header->lpData) + offset_,
                reinterpret_cast<const uint8_t*>(header->lpData) + offset_ + take);
  offset_ += take;
  if (offset_ < length) return;
  offset_ = 0;
  if (loops_left_ != kLoopForever) --loops_left_;
  if (!break_loop_ && loops_left_ > 0 && length > 0) return;
  loops_left_ = 0;
  break_loop_ = false;
  queue_.pop_front();
  finished_ = header;
}

void WaveOutDevice::ApplyVolume(DWORD master) {
  // One output: the volume heard is the device's own once set, else the master's.
  const DWORD gain = own_volume_ ? volume_ : master;
  const uint32_t left = LOWORD(gain);
  const uint32_t right = HIWORD(gain);
  if (left == 0xFFFFu && right == 0xFFFFu) return;
  if (format_.bits_per_sample == 16) {
    for (size_t i = 0; i + 1 < chunk_.size(); i += 2) {
      const uint32_t gain = (format_.channels == 2 && (i / 2) % 2 == 1) ? right : left;
      int32_t sample = static_cast<int16_t>(chunk_[i] | (chunk_[i + 1] << 8));
      sample = sample * static_cast<int32_t>(gain) / 0xFFFF;
      chunk_[i] = static_cast<uint8_t>(sample & 0xFF);
      chunk_[i + 1] = static_cast<uint8_t>((sample >> 8) & 0xFF);
    }
  } else {
    for (size_t i = 0; i < chunk_.size(); ++i) {
      const uint32_t gain = (format_.channels == 2 && i % 2 == 1) ? right : left;
      const int32_t sample = (static_cast<int32_t>(chunk_[i]) - 128) * static_cast<int32_t>(gain) / 0xFFFF;
      chunk_[i] = static_cast<uint8_t>(sample + 128);
    }
  }
}

void WaveOutDevice::Run() {
  // The thread keeps its sink ahead of what is heard (SDL's queue holds three
  // chunks), so its wake-ups wait for a turn of the processor instead of taking it
  // from the thread that woke it: a key's beep is handed over before the key's
  // frame is sent, and the sender goes on to the send first.
  const sched_param batch{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
  pthread_setname_np(pthread_self(), "wave-out");
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    if (!returning_.empty()) {
      WAVEHDR* header = returning_.front();
      returning_.pop_front();
      header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
      delivering_ = true;
      lock.unlock();
      Notify(WOM_DONE, reinterpret_cast<DWORD_PTR>(header));
      lock.lock();
      delivering_ = false;
      cv_.notify_all();
      continue;
    }
    if (closing_) break;
    if (paused_ || queue_.empty()) {
      if (sink_released_) {
        cv_.wait(lock);
        continue;
      }
      // A device left idle lets its output go until it plays again.
      if (!cv_.wait_for(lock, kIdleRelease, [this] { return closing_ || !returning_.empty() || (!paused_ && !queue_.empty()); })) {
        lock.unlock();
        sink_->Release();
        lock.lock();
        sink_released_ = true;
      }
      continue;
    }
    sink_released_ = false;
    TakeChunk();
    lock.unlock();
    const DWORD master = MasterVolume();
    lock.lock();
    ApplyVolume(master);
    std::vector<uint8_t> chunk;
    chunk.swap(chunk_);
    lock.unlock();
    auto wait = sink_->Play(chunk.data(), chunk.size());
    lock.lock();
    // The last block is done once it has been heard, not when its end is queued.
    if (finished_ != nullptr && queue_.empty()) {
      lock.unlock();
      wait = std::max(wait, sink_->Unheard());
      lock.lock();
    }
    const auto until = std::chrono::steady_clock::now() + wait;
    cv_.wait_until(lock, until, [this] { return closing_ || paused_ || !returning_.empty(); });
    if (finished_ != nullptr) returning_.push_back(finished_);
    finished_ = nullptr;
  }
}

void Record(HWAVEOUT hwo, UINT message, DWORD_PTR param1, DWORD_PTR param2) {
  std::lock_guard<std::mutex> lock(g_table_mutex);
  g_driver_messages.push_back(DriverMessage{hwo, message, param1, param2});
}

// Constant-initialised, so a handler installed by another file's static initialiser
// is never overwritten.
std::atomic<DriverMessageHandler> g_driver_handler{nullptr};

}  // namespace

void SetDriverMessageHandler(DriverMessageHandler handler) { g_driver_handler.store(handler); }

std::atomic<DeviceCountProvider> g_device_count_provider{nullptr};

void SetDeviceCountProvider(DeviceCountProvider provider) {
  g_device_count_provider.store(provider);
}

std::vector<DriverMessage> DriverMessages() {
  std::lock_guard<std::mutex> lock(g_table_mutex);
  return g_driver_messages;
}

void ClearDriverMessages() {
  std::lock_guard<std::mutex> lock(g_table_mutex);
  g_driver_messages.clear();
}

bool RecordWaveOut(HWAVEOUT hwo, const std::string& path) {
  auto device = Find(hwo);
  return device != nullptr && device->RecordTo(path);
}

std::string WaveOutBackend(HWAVEOUT hwo) {
  auto device = Find(hwo);
  return device != nullptr ? device->BackendName() : std::string();
}

}  // namespace platform::audio

using platform::audio::Find;
using platform::audio::WaveOutDevice;

UINT waveOutGetNumDevs() {
  const auto provider = platform::audio::g_device_count_provider.load();
  const UINT count = provider != nullptr ? provider() : 1;
  return count == 0 ? 1 : count;
}

namespace platform::audio {
namespace {

enum class Feed { kDeviceThread, kPushed };

MMRESULT OpenDevice(LPHWAVEOUT phwo, LPCWAVEFORMATEX pwfx, WAVEOUTPROC callback, DWORD_PTR instance,
                    Feed feed) {
  if (pwfx->wFormatTag != WAVE_FORMAT_PCM || (pwfx->nChannels != 1 && pwfx->nChannels != 2) ||
      (pwfx->wBitsPerSample != 8 && pwfx->wBitsPerSample != 16) || pwfx->nSamplesPerSec < 8000 ||
      pwfx->nSamplesPerSec > 48000) {
    return WAVERR_BADFORMAT;
  }
  PcmFormat format;
  format.sample_rate = static_cast<int>(pwfx->nSamplesPerSec);
  format.channels = pwfx->nChannels;
  format.bits_per_sample = pwfx->wBitsPerSample;
  auto device = std::make_shared<WaveOutDevice>(format, callback, instance);
  const HANDLE id_handle = platform::AddHandle(device);
  if (id_handle == nullptr) return MMSYSERR_NOMEM;
  device->set_id(platform::HandleId(id_handle));
  device->Start(feed == Feed::kPushed);
  {
    std::lock_guard<std::mutex> lock(g_table_mutex);
    g_devices[device->id()] = device;
  }
  *phwo = device->handle();
  device->Notify(WOM_OPEN, 0);
  return MMSYSERR_NOERROR;
}

}  // namespace

MMRESULT OpenPushedWaveOut(LPHWAVEOUT phwo, LPCWAVEFORMATEX pwfx) {
  if (phwo == nullptr || pwfx == nullptr) return MMSYSERR_INVALPARAM;
  return OpenDevice(phwo, pwfx, nullptr, 0, Feed::kPushed);
}

MMRESULT PushWaveOut(HWAVEOUT hwo, const uint8_t* data, size_t size) {
  auto device = Find(hwo);
  if (device == nullptr || !device->pushed()) return MMSYSERR_INVALHANDLE;
  if (data == nullptr && size != 0) return MMSYSERR_INVALPARAM;
  device->Push(data, size, MasterVolume());
  return MMSYSERR_NOERROR;
}

}  // namespace platform::audio

MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen) {
  if (phwo == nullptr || pwfx == nullptr) return MMSYSERR_INVALPARAM;
  if (uDeviceID != 0 && uDeviceID != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
  const DWORD kind = fdwOpen & CALLBACK_TYPEMASK;
  if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION) return MMSYSERR_NOTSUPPORTED;
  if ((fdwOpen & ~CALLBACK_TYPEMASK) != 0) return MMSYSERR_INVALFLAG;
  const WAVEOUTPROC callback =
      kind == CALLBACK_FUNCTION ? reinterpret_cast<WAVEOUTPROC>(dwCallback) : nullptr;
  return platform::audio::OpenDevice(phwo, pwfx, callback, dwInstance,
                                     platform::audio::Feed::kDeviceThread);
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
  auto device = Find(hwo);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (device->OnDeviceThread()) return MMSYSERR_ERROR;
  if (!device->CanClose()) return WAVERR_STILLPLAYING;
  {
    std::lock_guard<std::mutex> lock(platform::audio::g_table_mutex);
    platform::audio::g_devices.erase(device->id());
  }
  platform::RemoveHandle(platform::HandleFromId(device->id()));
  device->Stop();
  device->Notify(WOM_CLOSE, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
  auto device = Find(hwo);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (pwh == nullptr || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  device->Prepare(pwh);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
  auto device = Find(hwo);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (pwh == nullptr || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  return device->Unprepare(pwh);
}

MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
  auto device = Find(hwo);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (pwh == nullptr || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  return device->Write(pwh);
}

namespace platform::audio {

MMRESULT ReplaceWaveOutBlocks(HWAVEOUT hwo, WAVEHDR* header) {
  auto device = Find(hwo);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  if (header == nullptr) return MMSYSERR_INVALPARAM;
  return device->Replace(header);
}

}  // namespace platform::audio

MMRESULT waveOutPause(HWAVEOUT hwo) {
  auto device = Find(hwo);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  device->SetPaused(true);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutRestart(HWAVEOUT hwo) {
  auto device = Find(hwo);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  device->SetPaused(false);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
  auto device = Find(hwo);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  device->Reset();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutBreakLoop(HWAVEOUT hwo) {
  auto device = Find(hwo);
  if (device == nullptr) return MMSYSERR_INVALHANDLE;
  device->BreakLoop();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT hwo, LPDWORD pdwVolume) {
  if (pdwVolume == nullptr) return MMSYSERR_INVALPARAM;
  if (auto device = Find(hwo)) {
    *pdwVolume = device->volume();
  } else {
    *pdwVolume = platform::audio::MasterVolume();
  }
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT hwo, DWORD dwVolume) {
  if (auto device = Find(hwo)) {
    device->set_volume(dwVolume);
  } else {
    std::lock_guard<std::mutex> lock(platform::audio::g_table_mutex);
    platform::audio::g_master_volume = dwVolume;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutMessage(HWAVEOUT hwo, UINT uMsg, DWORD_PTR dw1, DWORD_PTR dw2) {
  platform::audio::Record(hwo, uMsg, dw1, dw2);
  MMRESULT result = MMSYSERR_NOERROR;
  if (auto handler = platform::audio::g_driver_handler.load();
      handler != nullptr && handler(hwo, uMsg, dw1, dw2, &result)) {
    return result;
  }
  return MMSYSERR_NOERROR;
}
