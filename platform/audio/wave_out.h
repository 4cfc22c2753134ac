// Wave-out playback in the handset's shape: devices opened with a callback function,
// blocks queued with looping, completion on the device's own thread, pause, reset,
// volume word, driver messages and one-shot sounds.
//
// Backend: the environment variable SOFTPHONE_AUDIO picks it when a device opens.
//   "null": a device paced at 20 ms that plays into nothing (optionally into a WAV
//           file, see platform::audio::RecordWaveOut);
//   "sdl":  SDL2 audio; when no SDL device opens the null device is used instead;
//   unset:  as "sdl". Tests set "null".
// SOFTPHONE_AUDIO_RECORD_DIR, when set, makes every null device record what it
// played to a file of its own, "<dir>/waveout-<date>-<time>-<pid>-<id>.wav", whole
// (header sizes right) after every chunk it plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

using MMRESULT = UINT;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr UINT WAVE_MAPPER = static_cast<UINT>(-1);
constexpr WORD WAVE_FORMAT_PCM = 1;

constexpr DWORD CALLBACK_NULL = 0x00000;
constexpr DWORD CALLBACK_FUNCTION = 0x30000;
constexpr DWORD CALLBACK_TYPEMASK = 0x70000;

// Messages to the callback function.
constexpr UINT WOM_OPEN = 0x3BB;
constexpr UINT WOM_CLOSE = 0x3BC;
constexpr UINT WOM_DONE = 0x3BD;

// WAVEHDR flags.
constexpr DWORD WHDR_DONE = 0x01;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_BEGINLOOP = 0x04;
constexpr DWORD WHDR_ENDLOOP = 0x08;
constexpr DWORD WHDR_INQUEUE = 0x10;

struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
using LPWAVEFORMATEX = WAVEFORMATEX*;
using LPCWAVEFORMATEX = const WAVEFORMATEX*;

struct WAVEHDR {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};
using LPWAVEHDR = WAVEHDR*;
using PWAVEHDR = WAVEHDR*;
using LPHWAVEOUT = HWAVEOUT*;

// Callback function of a device opened with CALLBACK_FUNCTION. WOM_OPEN and
// WOM_CLOSE come on the thread that opens or closes; WOM_DONE (param1: the header)
// comes on the device's own thread. A callback may write, reset, pause, restart,
// break loops and unprepare; it must not close its own device.
using WAVEOUTPROC = void (*)(HWAVEOUT device, UINT message, DWORD_PTR instance,
                             DWORD_PTR param1, DWORD_PTR param2);

// Number of wave-out devices: what the installed device-count provider answers (see
// platform::audio::SetDeviceCountProvider), else 1 (the one device, real or null).
// Only device 0 plays; the others take driver messages only.
UINT waveOutGetNumDevs();

// Opens a device for 8- or 16-bit PCM, 1 or 2 channels, 8000 to 48000 Hz. Device id
// 0 or WAVE_MAPPER. The handle's id comes from the process's handle table (never
// reused), but only waveOutClose closes the device. fdwOpen: CALLBACK_NULL or CALLBACK_FUNCTION (dwCallback is a
// WAVEOUTPROC). Writes *phwo only on success. Thread-safe.
MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen);
// Closes the device. WAVERR_STILLPLAYING while blocks are queued (reset first);
// MMSYSERR_ERROR when called from the device's own callback.
MMRESULT waveOutClose(HWAVEOUT hwo);
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
// WAVERR_STILLPLAYING while the block is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
// Queues a prepared block. The block and its data stay the caller's and must live
// until WOM_DONE (or waveOutReset) returns it. A block flagged WHDR_BEGINLOOP and
// WHDR_ENDLOOP plays dwLoops times (0xFFFFFFFF: until waveOutBreakLoop or reset).
MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveOutPause(HWAVEOUT hwo);
MMRESULT waveOutRestart(HWAVEOUT hwo);
// Stops playback and returns every queued block (WHDR_DONE, WOM_DONE on the device
// thread). From another thread it returns after those callbacks have run.
MMRESULT waveOutReset(HWAVEOUT hwo);
// Lets the block now looping finish its current pass and go on to the next block.
MMRESULT waveOutBreakLoop(HWAVEOUT hwo);
// The volume word: low word left, high word right, 0xFFFF full. A handle that is no
// open device (the default device, 0) addresses the master volume. A device plays at
// its own volume once one is set on its handle, else at the master volume; the two
// are never multiplied, as the handset has one output volume.
MMRESULT waveOutGetVolume(HWAVEOUT hwo, LPDWORD pdwVolume);
MMRESULT waveOutSetVolume(HWAVEOUT hwo, DWORD dwVolume);
// Private driver messages of the handsets (audio routes, codec registers, sound
// effects): every message is recorded, then offered to the installed driver handler
// (see platform::audio::SetDriverMessageHandler), whose answer is returned; a message
// no handler takes is answered 0. Any handle value is accepted, open or not (the
// handset's code passes device indexes as handles).
MMRESULT waveOutMessage(HWAVEOUT hwo, UINT uMsg, DWORD_PTR dw1, DWORD_PTR dw2);

namespace platform::audio {

// One waveOutMessage as it was received.
struct DriverMessage {
  HWAVEOUT device;
  UINT message;
  DWORD_PTR param1;
  DWORD_PTR param2;
};

// Every driver message since the last ClearDriverMessages, oldest first. Thread-safe.
std::vector<DriverMessage> DriverMessages();
void ClearDriverMessages();

// The handset's audio driver behind waveOutMessage: returns true when it takes the
// message, with its answer in *result; false leaves the message to the default
// answer 0. It runs on the caller's thread with no audio lock held and may read or
// write what the parameters point to. One handler per process; null removes it.
using DriverMessageHandler = bool (*)(HWAVEOUT device, UINT message, DWORD_PTR param1,
                                      DWORD_PTR param2, MMRESULT* result);
void SetDriverMessageHandler(DriverMessageHandler handler);

// The handset's count of wave-out devices (its audio driver may offer several, each
// taking the private messages); an answer of 0 counts as 1. One provider per
// process; null removes it. Called on waveOutGetNumDevs's thread, no lock held.
using DeviceCountProvider = UINT (*)();
void SetDeviceCountProvider(DeviceCountProvider provider);

// Makes the open device record what it plays from now on to a 16-bit PCM WAV file
// at `path` (host path), completed when the device closes. Only the null device
// records. False for an unknown handle, a device that is not null or a file that
// cannot be created.
bool RecordWaveOut(HWAVEOUT hwo, const std::string& path);

// As waveOutReset followed by waveOutWrite of `header` (prepared), without waiting
// for the returned blocks' WOM_DONE callbacks: they run on the device thread
// afterwards, before the new block plays. What played is cut at its current 20 ms
// chunk. MMSYSERR_INVALHANDLE for no open device; WAVERR_UNPREPARED or
// MMSYSERR_INVALPARAM for a header that is not prepared or is already held.
// Thread-safe; also from the device's callback.
MMRESULT ReplaceWaveOutBlocks(HWAVEOUT hwo, WAVEHDR* header);

// A device without a thread of its own: its owner pushes each chunk from the
// thread that keeps its frame clock (PushWaveOut), so playing costs that thread
// no extra wake-up. The handle works like any other (waveOutMessage, volume,
// RecordWaveOut, WaveOutBackend, waveOutClose); waveOutWrite is refused with
// MMSYSERR_NOTSUPPORTED. Formats as waveOutOpen. Writes *phwo only on success.
MMRESULT OpenPushedWaveOut(LPHWAVEOUT phwo, LPCWAVEFORMATEX pwfx);
// Plays `size` bytes (whole sample frames) of a pushed device at its volume,
// without waiting. While the output still holds more than about 100 ms not yet
// heard (a pusher whose clock runs ahead of the output's), the chunk is dropped
// so that the delay stays bounded. MMSYSERR_INVALHANDLE for no open pushed
// device. One pushing thread; it must stop pushing before the device closes.
MMRESULT PushWaveOut(HWAVEOUT hwo, const uint8_t* data, size_t size);

// Name of the backend the device plays through ("null" or "sdl"); empty when the
// handle is no open device.
std::string WaveOutBackend(HWAVEOUT hwo);

}  // namespace platform::audio
