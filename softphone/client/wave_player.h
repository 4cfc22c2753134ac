// CWavePlayer: plays one wave file through the wave-out device, once or looped
// until stopped, and switches the handset's loudspeaker route on the models that
// need it.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/wave_out.h"
#include "platform/base/types.h"
#include "softphone/client/handset_model.h"

// Handset models as the start-up code numbers them.

// Use from the owning window's thread. The completion callback runs on the
// device's thread and touches only the header and the loop flag.
class CWavePlayer {
 public:
  CWavePlayer();
  virtual ~CWavePlayer();
  CWavePlayer(const CWavePlayer&) = delete;
  CWavePlayer& operator=(const CWavePlayer&) = delete;

  // Stops what plays, loads the file (ANSI handset path) and plays it once, or
  // until Stop when loop is set, at volume (0-255; the volume word is volume << 8).
  // routeAudio turns the loudspeaker route on for the P2040 and P2080. A loop of
  // the same path and route that still plays goes on at the new volume (TRUE):
  // a repeated tone or ring frame does not start its file over. TRUE when the
  // block was queued; FALSE for a file that cannot be read, is not PCM or holds no
  // whole sample frame, for no device, or a refused prepare or write.
  BOOL Play(int volume, const char* path, BOOL loop, BOOL routeAudio);
  // Stops playing, waits until the device has given the block back, sends the
  // model's route-off message, closes the device and frees the samples.
  void Stop();

  // The handset model whose driver messages Play and Stop send (kHandsetModel...);
  // the start-up's g_nHandsetModel when the player is made.
  void SetHandsetModel(int model) { handset_model_ = model; }
  bool IsOpen() const { return device_ != nullptr; }
  // The wave format taken from the file (valid after a successful load).
  const WAVEFORMATEX& Format() const { return format_; }
  // Bytes of samples of the block (file length less 200, less the 44-byte header,
  // cut to whole frames).
  DWORD SampleBytes() const { return header_ ? header_->dwBufferLength : 0; }
  HWAVEOUT Device() const { return device_; }
  // Count of completions the device has reported (tests).
  int CompletedBlocks() const { return completed_.load(); }

 protected:
  BOOL LoadFile(const char* path);
  static void OnWaveOutDone(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                            DWORD_PTR param2);

 private:
  void RouteOff();

  std::unique_ptr<WAVEHDR> header_;
  HWAVEOUT device_ = nullptr;
  WAVEFORMATEX format_{};
  std::vector<BYTE> file_;
  DWORD size_ = 0;
  int handset_model_;
  std::string path_;         // of the loop that plays; empty when none does
  BOOL route_audio_ = FALSE;  // of that loop
  std::atomic<bool> looping_{false};
  std::atomic<int> completed_{0};
};
