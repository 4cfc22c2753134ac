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
// Threads: one media thread per engine, owned, stopped and joined here, running
// while any stream (listen, send, playout) runs. It wakes once per 20 ms frame
// (10 ms for packets of an odd number of 10 ms) on deadlines of its frame clock
// (EngineOptions::clock; the real clock's are absolute times of the monotonic
// clock): frame n is due at the thread's start plus n frames, so a late wake-up
// does not move the frames after it, and after a stall of more than 200 ms the
// schedule starts again from then. Each frame it takes the microphone's frame and
// sends it, takes the datagrams that have arrived and pushes one playout block to
// its wave-out device, which has no thread of its own. Control calls stop the
// thread, change the streams and start it again.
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
#include "platform/base/time.h"
#include "platform/base/types.h"
#include "platform/voice/codec_inst.h"
#include "platform/voice/jitter_buffer.h"
#include "platform/voice/rtp_packet.h"
#include "platform/voice/rtp_source.h"
#include "platform/voice/voice_processor.h"

namespace platform::voice {

class RtpSocket;
struct RtpBatch;
class VoiceDecoder;
class VoiceEncoder;

struct EngineOptions {
  // The microphone; kDefault follows SOFTPHONE_MIC and SOFTPHONE_AUDIO.
  platform::audio::CaptureOptions microphone;
  // When set, the playout's null device records what it plays to this WAV file
  // (rewritten at every StartPlayout).
  std::string playout_record_path;
  // The media thread's frame clock; null: the host's real clock, whatever clock
  // a test has installed for the process. Outlives the engine.
  platform::Clock* clock = nullptr;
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
  class MediaPause;
  // What the media thread serves; fixed while it runs.
  struct MediaPlan {
    RtpSocket* socket = nullptr;  // while listening or sending
    bool listen = false;
    platform::audio::CaptureSource* mic = nullptr;  // while sending
    HWAVEOUT playout = nullptr;                      // while playing out
  };
  // The send stream's state, kept across media thread restarts.
  struct SendState {
    RtpHeader header;
    std::unique_ptr<VoiceEncoder> encoder;
    int encoder_type = -1;
    std::vector<int16_t> frame;  // one packet's samples
    size_t filled = 0;           // of frame
  };

  bool EnsureSocket();               // REQUIRES: control_mutex_, media thread stopped
  void CloseSocketIfIdle();          // REQUIRES: control_mutex_, media thread stopped
  void ApplyProcessing();            // REQUIRES: control_mutex_
  void StartMedia();                 // REQUIRES: control_mutex_
  void StopMedia();                  // REQUIRES: control_mutex_
  void MediaLoop(MediaPlan plan);
  // One block of the microphone into the packet being filled; sends it when full.
  void SendBlock(RtpSocket* socket, platform::audio::CaptureSource* mic, size_t block,
                 int payload_type, int packet_samples, const sockaddr_in& to);
  void ReceiveReady(RtpSocket* socket);
  void PlayBlock(HWAVEOUT device, size_t samples);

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
  HWAVEOUT wave_out_ = nullptr;  // the pushed playout device
  std::thread media_thread_;

  // The media thread's stop request and the wake-up that ends its frame wait.
  std::atomic<bool> media_stop_{false};
  platform::TickWaiter media_wake_;

  std::mutex params_mutex_;  // what the worker threads read
  sockaddr_in far_end_{};    // address 0 or port 0: not set
  int send_payload_type_ = 0;
  int send_packet_samples_ = 160;

  std::atomic<bool> muted_{false};
  std::atomic<uint32_t> volume_{0xFF00};
  std::atomic<uint64_t> packets_sent_{0};
  std::atomic<uint64_t> packets_received_{0};
  std::atomic<uint64_t> packets_rejected_{0};
  std::atomic<uint32_t> jitter_stat_{0};
  std::atomic<int> last_payload_type_{-1};

  JitterBuffer jitter_;
  VoiceProcessor processor_;

  // The media thread's while it runs; the control calls' while it is stopped.
  SendState send_;
  RtpSource source_;
  bool have_source_ = false;
  in_port_t source_port_ = 0;        // network order, as received
  int64_t last_from_source_us_ = 0;  // kernel receive time of its last packet
  uint32_t candidate_ssrc_ = 0;      // another stream's packets in a row
  in_port_t candidate_port_ = 0;
  int candidate_count_ = 0;
  int64_t arrival_base_us_ = 0;  // real clock at StartListen
  std::unique_ptr<RtpBatch> batch_;
  std::map<int, std::unique_ptr<VoiceDecoder>> decoders_;
  int last_decoder_type_ = -1;
  std::vector<int16_t> decoded_;
};

}  // namespace platform::voice
