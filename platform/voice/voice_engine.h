// The voice engine: one channel (0) of RTP voice (RFC 3550/3551 over UDP) with
// G.711 and G.729, playout through a wave-out device, and microphone processing
// (echo canceller, noise reduction, gain control), mute and playout volume.
//
// Every call returns 0 on success and -1 on failure (a bad channel, argument or
// state), as the handset's engine does. All calls are thread-safe: the window and
// the receive thread may call at once; each call runs whole under the engine's
// control lock. Settings (codec, far end, TOS, mute, volume, echo, noise and gain
// control) may be set in any order, before or while streams run, and last until
// the engine is destroyed.
//
// Threads, all owned, stopped and joined here: the receive thread (while
// listening), the send thread (while sending) and the wave-out device's thread
// (while playing out), which pulls decoded voice from the jitter buffer.
// Lock order: control lock, then the parameter lock, then the jitter buffer's and
// the processor's own locks.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/capture_source.h"
#include "platform/audio/wave_out.h"
#include "platform/base/types.h"
#include "platform/voice/codec_inst.h"
#include "platform/voice/jitter_buffer.h"
#include "platform/voice/voice_processor.h"

namespace platform::voice {

class RtpSocket;
class VoiceDecoder;

struct EngineOptions {
  // The microphone; kDefault follows SOFTPHONE_MIC and SOFTPHONE_AUDIO.
  platform::audio::CaptureOptions microphone;
  // When set, the playout's null device records what it plays to this WAV file
  // (rewritten at every StartPlayout).
  std::string playout_record_path;
};

// What the engine has done since it was made; for tests and logs.
struct EngineStats {
  uint64_t packets_sent = 0;
  uint64_t packets_received = 0;  // accepted into the jitter buffer
  uint64_t packets_rejected = 0;  // foreign senders, bad RTP, unknown payload types, a second stream
  uint64_t packets_dropped = 0;   // by the jitter buffer: late, repeated, or over its delay cap
  uint32_t jitter = 0;            // RFC 3550 interarrival jitter, timestamp units
  int last_payload_type = -1;
};

class VoiceEngine {
 public:
  explicit VoiceEngine(EngineOptions options = {});
  // Stops every stream and joins its thread.
  ~VoiceEngine();
  VoiceEngine(const VoiceEngine&) = delete;
  VoiceEngine& operator=(const VoiceEngine&) = delete;

  // Echo canceller on (1) or off (0); type 0 to 3 (1 normal, 2 high, 3 weak).
  int SetECStatus(int status);
  int GetECStatus();
  int SetECType(int type);
  int GetECType();
  // Noise reduction on (1) or off (0); policy 0 low, 1 normal, 2 high.
  int SetNRStatus(int status);
  int GetNRStatus();
  int SetNRPolicy(int policy);
  int GetNRPolicy();
  // Automatic gain control on (1) or off (0).
  int SetAGCStatus(int status);
  int GetAGCStatus();

  int GetNofCodecs();
  // Fills *codec with entry `index` (packet size 20 ms).
  int GetCodec(int index, GIPS_CodecInst* codec);
  // Writes the version text, cut to `length` - 1 characters and terminated.
  int GetVersion(WCHAR* buffer, int length);

  // Local RTP port (0: any free port, see LocalPort) and optional local IPv4
  // address as dotted text (null or empty: all). Refused while listening on
  // another port.
  int SetRecPort(int channel, int port, const WCHAR* ip);
  // Starts receiving on the local port (needs SetRecPort). Packets are accepted
  // only from the far end's address (SetSendIP), and from one stream (SSRC and
  // port) at a time: another replaces it once it has been quiet for 120 ms or
  // three packets of the other came in a row.
  // Started twice is no error.
  int StartListen(int channel);
  int StopListen(int channel);
  // Opens the wave-out device and plays the received voice at the volume.
  int StartPlayout(int channel);
  int StopPlayout(int channel);
  // The playout's wave-out handle; -1 while not playing out.
  int GetWaveOutHandle(HWAVEOUT* handle);

  int SetSendPort(int channel, int port);
  // Far end's IPv4 address as dotted wide text.
  int SetSendIP(int channel, const WCHAR* ip);
  // One codec of the list by payload type and name, 8000 Hz, packets of 10 to 60
  // ms in whole 10 ms steps. Takes effect at once when sending.
  int SetSendCodec(int channel, const GIPS_CodecInst* codec);
  // Sends the microphone to the far end (needs SetSendPort and SetSendIP) from the
  // receiving socket; a new SSRC, sequence and timestamp each time it starts.
  int StartSend(int channel);
  int StopSend(int channel);
  // Type-of-service byte (0 to 255) of the voice packets.
  int SetSendTOS(int channel, int tos);
  // Playout volume: the 0-255 volume times 256; 0xFF00 and above is full.
  int SetWaveOutVolume(unsigned int volume);
  // 1 mute, 0 unmute: while muted, silence is sent and packets keep flowing.
  int MuteMic(int mute);

  // The bound local port while the socket is open, else 0.
  int LocalPort();
  EngineStats Stats();

 private:
  static void OnWaveOutDone(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                            DWORD_PTR param2);
  bool EnsureSocket();               // REQUIRES: control_mutex_
  void CloseSocketIfIdle();          // REQUIRES: control_mutex_
  bool StartSendThread();            // REQUIRES: control_mutex_
  void StopSendThread();             // REQUIRES: control_mutex_
  void StopReceiveThread();          // REQUIRES: control_mutex_
  void ApplyProcessing();            // REQUIRES: control_mutex_
  void ReceiveLoop(RtpSocket* socket);
  void SendLoop(RtpSocket* socket, platform::audio::CaptureSource* mic);
  void RefillBlock(WAVEHDR* header);  // on the wave-out device's thread

  const EngineOptions options_;

  std::mutex control_mutex_;
  int ec_status_ = 0;
  int ec_type_ = 0;
  int nr_status_ = 0;
  int nr_policy_ = 0;
  int agc_status_ = 0;
  int rec_port_ = -1;
  uint32_t rec_address_ = INADDR_ANY;
  int socket_rec_port_ = -1;  // the rec port the open socket was bound for
  int tos_ = -1;
  bool listening_ = false;
  bool sending_ = false;
  bool playing_ = false;
  std::unique_ptr<RtpSocket> socket_;
  std::unique_ptr<platform::audio::CaptureSource> mic_;
  std::thread receive_thread_;
  std::thread send_thread_;
  HWAVEOUT wave_out_ = nullptr;
  static constexpr int kPlayoutBlocks = 3;
  static constexpr int kPlayoutBlockSamples = 160;
  WAVEHDR blocks_[kPlayoutBlocks] = {};
  uint8_t block_bytes_[kPlayoutBlocks][kPlayoutBlockSamples * 2] = {};

  std::mutex params_mutex_;  // what the worker threads read
  sockaddr_in far_end_{};    // address 0 or port 0: not set
  int send_payload_type_ = 0;
  int send_packet_samples_ = 160;

  std::atomic<bool> muted_{false};
  std::atomic<uint32_t> volume_{0xFF00};
  std::atomic<bool> playout_stopping_{false};
  std::atomic<uint64_t> packets_sent_{0};
  std::atomic<uint64_t> packets_received_{0};
  std::atomic<uint64_t> packets_rejected_{0};
  std::atomic<uint32_t> jitter_stat_{0};
  std::atomic<int> last_payload_type_{-1};

  JitterBuffer jitter_;
  VoiceProcessor processor_;

  // Wave-out device thread only (between StartPlayout and StopPlayout).
  std::map<int, std::unique_ptr<VoiceDecoder>> decoders_;
  int last_decoder_type_ = -1;
  std::vector<int16_t> decoded_;
};

}  // namespace platform::voice
