// The wave player: the whole file in memory as one block, repeated by the driver's
// loop flags and, when that loop ends, by the completion.
#include "softphone/client/wave_player.h"

#include <cstdio>

#include "platform/base/files.h"
#include "platform/base/codepage.h"
#include "softphone/client/softphone_app.h"

namespace {

// The canonical RIFF WAVE header the player expects; the last 200 bytes of a
// file are not played (trailing chunks of the handset's ring files).
constexpr size_t kWaveHeaderSize = 44;
constexpr size_t kDroppedTail = 200;
constexpr size_t kMaxWaveFile = 64u << 20;

// Handset driver messages of the audio route.
constexpr UINT kP2040Mode = 1024;
constexpr UINT kP2040Route = 1060;
constexpr UINT kP2080Route = 1037;

WORD Le16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
DWORD Le32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
         (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

std::vector<BYTE> ReadWholeFile(const char* path, bool* ok) {
  *ok = false;
  std::vector<BYTE> bytes;
  const std::string host = platform::HostPath(platform::AnsiToWide(path).c_str());
  if (host.empty()) return bytes;
  std::FILE* file = std::fopen(host.c_str(), "rb");
  if (file == nullptr) return bytes;
  BYTE chunk[4096];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
    if (bytes.size() + got > kMaxWaveFile) {
      std::fclose(file);
      return {};
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  std::fclose(file);
  *ok = true;
  return bytes;
}

}  // namespace

CWavePlayer::CWavePlayer() : handset_model_(g_nHandsetModel) {}

CWavePlayer::~CWavePlayer() {
  looping_ = false;
  if (device_ != nullptr) {
    waveOutReset(device_);
    if (header_) waveOutUnprepareHeader(device_, header_.get(), sizeof(WAVEHDR));
    waveOutClose(device_);
    device_ = nullptr;
  }
}

BOOL CWavePlayer::LoadFile(const char* path) {
  if (path == nullptr) return FALSE;
  bool ok = false;
  std::vector<BYTE> bytes = ReadWholeFile(path, &ok);
  if (!ok) return FALSE;
  if (bytes.size() < kWaveHeaderSize + kDroppedTail) return FALSE;
  const size_t size = bytes.size() - kDroppedTail;
  WAVEFORMATEX format{};
  format.wFormatTag = Le16(&bytes[20]);
  format.nChannels = Le16(&bytes[22]);
  format.nSamplesPerSec = Le32(&bytes[24]);
  format.nAvgBytesPerSec = Le32(&bytes[28]);
  format.nBlockAlign = Le16(&bytes[32]);
  format.wBitsPerSample = Le16(&bytes[34]);
  format.cbSize = 0;
  // Only PCM with at least one whole sample frame is played.
  if (format.wFormatTag != WAVE_FORMAT_PCM || format.nBlockAlign == 0 ||
      size - kWaveHeaderSize < format.nBlockAlign) {
    return FALSE;
  }
  bytes.resize(size);
  file_ = std::move(bytes);
  size_ = static_cast<DWORD>(size);
  format_ = format;
  return TRUE;
}

BOOL CWavePlayer::Play(int volume, const char* path, BOOL loop, BOOL routeAudio) {
  if (loop && device_ != nullptr && looping_.load() && path != nullptr && path_ == path &&
      route_audio_ == routeAudio) {
    waveOutSetVolume(device_, static_cast<DWORD>(volume) << 8);
    return TRUE;
  }
  Stop();
  if (!LoadFile(path)) return FALSE;
  header_ = std::make_unique<WAVEHDR>();
  WAVEHDR& header = *header_;
  header = WAVEHDR{};
  DWORD length = size_ - kWaveHeaderSize;
  length -= length % format_.nBlockAlign;
  header.lpData = reinterpret_cast<LPSTR>(file_.data() + kWaveHeaderSize);
  header.dwBufferLength = length;
  header.dwUser = loop ? 1 : 0;
  header.dwFlags = loop ? (WHDR_BEGINLOOP | WHDR_ENDLOOP) : 0;
  header.dwLoops = loop ? 0xFFFFFFFFu : 0;
  looping_ = loop != FALSE;

  const UINT devices = waveOutGetNumDevs();
  MMRESULT opened = MMSYSERR_NODRIVER;
  for (UINT attempt = 0; attempt < devices && opened != MMSYSERR_NOERROR; ++attempt) {
    opened = waveOutOpen(&device_, WAVE_MAPPER, &format_,
                         reinterpret_cast<DWORD_PTR>(&CWavePlayer::OnWaveOutDone),
                         reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
  }
  if (opened != MMSYSERR_NOERROR) {
    device_ = nullptr;
    looping_ = false;
    return FALSE;
  }
  if (handset_model_ == kHandsetModelP2040) {
    waveOutMessage(device_, kP2040Mode, 5, 0);
    if (routeAudio) waveOutMessage(nullptr, kP2040Route, 1, 0);
  } else if (handset_model_ == kHandsetModelP2080) {
    if (routeAudio) waveOutMessage(nullptr, kP2080Route, 1, 0);
  }
  waveOutSetVolume(device_, static_cast<DWORD>(volume) << 8);
  if (waveOutPrepareHeader(device_, header_.get(), sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return FALSE;
  if (waveOutWrite(device_, header_.get(), sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return FALSE;
  if (loop) {
    path_ = path;
    route_audio_ = routeAudio;
  }
  return TRUE;
}

void CWavePlayer::OnWaveOutDone(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                DWORD_PTR) {
  if (message != WOM_DONE || instance == 0 || param1 == 0) return;
  auto* player = reinterpret_cast<CWavePlayer*>(instance);
  auto* header = reinterpret_cast<WAVEHDR*>(param1);
  player->completed_.fetch_add(1);
  if (player->looping_.load()) {
    waveOutWrite(device, header, sizeof(WAVEHDR));
  } else {
    waveOutUnprepareHeader(device, header, sizeof(WAVEHDR));
  }
}

void CWavePlayer::RouteOff() {
  if (handset_model_ == kHandsetModelP2040) {
    waveOutMessage(nullptr, kP2040Route, 0, 0);
  } else if (handset_model_ == kHandsetModelP2080) {
    waveOutMessage(nullptr, kP2080Route, 2, 0);
  }
}

void CWavePlayer::Stop() {
  // The completion reads the flag, not the header, so it never queues the block
  // again once this is clear.
  looping_ = false;
  path_.clear();
  if (device_ != nullptr) {
    waveOutPause(device_);
    waveOutBreakLoop(device_);
    // Reset returns the block and waits for its completion; a completion that was
    // already re-queueing when the flag cleared is caught by the second reset.
    for (int attempt = 0; attempt < 3; ++attempt) {
      waveOutReset(device_);
      if (header_) waveOutUnprepareHeader(device_, header_.get(), sizeof(WAVEHDR));
      if (waveOutClose(device_) == MMSYSERR_NOERROR) {
        device_ = nullptr;
        break;
      }
    }
  }
  RouteOff();
  // The samples are freed only once the device is closed; a device that refused
  // to close keeps them (and the header) until the destructor.
  if (device_ == nullptr) {
    file_.clear();
    file_.shrink_to_fit();
    size_ = 0;
  }
}
