// The voice engine's calls and its media thread, which sends, receives and plays
// out on one frame clock.
#include "platform/voice/voice_engine.h"

#include <arpa/inet.h>
#include <sys/random.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/voice/rtp_packet.h"
#include "platform/voice/rtp_socket.h"
#include "platform/voice/rtp_source.h"
#include "platform/voice/voice_codec.h"

namespace platform::voice {
namespace {

constexpr int kChannel = 0;
constexpr uint32_t kFullVolume = 0xFF00;
// Ten milliseconds at 8 kHz, which is also one G.729 frame; packet sizes are multiples of it.
constexpr int kMinPacketSamples = 80;
constexpr size_t kPlayoutBlockSamples = 160;  // 20 ms
constexpr size_t kSamplesPerMs = 8;
// A media thread this late starts its frame schedule again from now.
constexpr uint64_t kStallMs = 200;
// Rounds of datagrams taken per frame at most; a flood beyond waits in (or is
// dropped by) the kernel's buffer.
constexpr int kReceiveRounds = 4;
// Sixty milliseconds. It also bounds the payload in bytes, since G.711, the largest codec here,
// takes one byte per sample.
constexpr int kMaxPacketSamples = 480;
// Another stream (SSRC or port) from the far end's address replaces the one being
// played only after the latter has been quiet this long: two longest packets.
constexpr int64_t kSourceQuietUs = 120000;
// ... or at once when that many of its packets came with none of the current one's
// between them (the far end switched streams).
constexpr int kTakeOverPackets = 3;
constexpr char16_t kVersion[] = u"Softphone VoiceEngine 1.0 (RTP; PCMU, PCMA, G729; speexdsp)";

// Dotted IPv4 text of ASCII characters; nullopt for anything else.
bool ParseIpv4(const WCHAR* text, uint32_t* address) {
  if (text == nullptr) return false;
  char narrow[16];
  size_t i = 0;
  for (; text[i] != 0; ++i) {
    if (i + 1 >= sizeof(narrow) || text[i] > 0x7F) return false;
    narrow[i] = static_cast<char>(text[i]);
  }
  narrow[i] = '\0';
  in_addr parsed{};
  // On failure the caller's address is left untouched. On success it is in network byte order,
  // ready for a sockaddr_in.
  if (::inet_pton(AF_INET, narrow, &parsed) != 1) return false;
  *address = parsed.s_addr;
  return true;
}

// Only the wide side is folded to upper case, so `name` must already be in capitals: "pcmu"
// matches "PCMU".
bool SameName(const WCHAR* wide, const char* name) {
  size_t i = 0;
  for (; i < 32 && name[i] != '\0'; ++i) {
    WCHAR c = wide[i];
    if (c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - u'a' + u'A');
    if (c != static_cast<WCHAR>(name[i])) return false;
  }
  // Both names must end at the same place, so "PCMU2" does not match "PCMU", and a wide name needs
  // its terminator within 32 characters.
  return i < 32 && wide[i] == 0;
}

// Samples of one payload of a codec; 0 for a payload that no frame count fits.
uint32_t PayloadSamples(int payload_type, size_t size) {
  // The same frame rule as in the G.729 decoder: 22 bytes give 240 samples, 15 bytes give 0. The
  // two must agree, because PlayBlock sizes the decode buffer from this result.
  if (payload_type == 18) {
    const size_t tail = size % 10;
    if (tail != 0 && tail != 2) return 0;
    return static_cast<uint32_t>((size / 10 + (tail != 0 ? 1 : 0)) * 80);
  }
  return static_cast<uint32_t>(size);
}

// Random start values of a stream (RFC 3550 section 5.1); the kernel's generator,
// with the clock as a fallback that never fails.
uint32_t RandomWord() {
  uint32_t value = 0;
  // GRND_NONBLOCK makes the call fail instead of waiting when the kernel's pool is not ready yet;
  // the clock then supplies the value.
  if (::getrandom(&value, sizeof(value), GRND_NONBLOCK) == static_cast<ssize_t>(sizeof(value))) return value;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<uint32_t>(now) ^ static_cast<uint32_t>(now >> 32) ^ 0x9E3779B9u;
}

// Wall clock time rather than steady time, because it is subtracted from the arrival times that
// come with the datagrams.
int64_t RealMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Stops the media thread for the life of a control call and starts it again for
// the streams that run then. REQUIRES: control_mutex_ held for its whole life.
class VoiceEngine::MediaPause {
 public:
  // Declare it after the lock_guard: it is then destroyed first, and the thread restarts before
  // the mutex is released. Early error returns restart the media too.
  explicit MediaPause(VoiceEngine* engine) : engine_(engine) { engine_->StopMedia(); }
  ~MediaPause() { engine_->StartMedia(); }
  MediaPause(const MediaPause&) = delete;
  MediaPause& operator=(const MediaPause&) = delete;

 private:
  VoiceEngine* const engine_;
};

VoiceEngine::VoiceEngine(EngineOptions options)
    : options_(std::move(options)), batch_(std::make_unique<RtpBatch>()) {
  std::lock_guard<std::mutex> lock(control_mutex_);
  ApplyProcessing();
}

VoiceEngine::~VoiceEngine() {
  StopSend(kChannel);
  StopPlayout(kChannel);
  StopListen(kChannel);
}

// Status and type are handed over together, so a type or policy set while its feature is off is
// kept and applies once the feature is turned on.
void VoiceEngine::ApplyProcessing() {
  processor_.SetEcho(ec_status_ != 0, ec_type_);
  processor_.SetNoiseReduction(nr_status_ != 0, nr_policy_);
  processor_.SetGainControl(agc_status_ != 0);
}

// Defines a Set and Get pair for one setting. A value outside low..high returns -1 and leaves the
// old one in place, as SetECType(4) does. The media thread is not paused for these calls.
#define PLATFORM_VOICE_SETTER(Name, member, low, high) \
  int VoiceEngine::Set##Name(int value) {              \
    if (value < (low) || value > (high)) return -1;    \
    std::lock_guard<std::mutex> lock(control_mutex_);  \
    member = value;                                    \
    ApplyProcessing();                                 \
    return 0;                                          \
  }                                                    \
  int VoiceEngine::Get##Name() {                       \
    std::lock_guard<std::mutex> lock(control_mutex_);  \
    return member;                                     \
  }

PLATFORM_VOICE_SETTER(ECStatus, ec_status_, 0, 1)
PLATFORM_VOICE_SETTER(ECType, ec_type_, 0, 3)
PLATFORM_VOICE_SETTER(NRStatus, nr_status_, 0, 1)
PLATFORM_VOICE_SETTER(NRPolicy, nr_policy_, 0, 2)
PLATFORM_VOICE_SETTER(AGCStatus, agc_status_, 0, 1)

#undef PLATFORM_VOICE_SETTER

int VoiceEngine::GetNofCodecs() { return static_cast<int>(SupportedCodecs().size()); }

int VoiceEngine::GetCodec(int index, GIPS_CodecInst* codec) {
  const auto& codecs = SupportedCodecs();
  if (codec == nullptr || index < 0 || index >= static_cast<int>(codecs.size())) return -1;
  const CodecInfo& info = codecs[static_cast<size_t>(index)];
  codec->pltype = info.payload_type;
  std::memset(codec->plname, 0, sizeof(codec->plname));
  // At most 31 characters are copied into the zeroed field, which leaves the terminator in place.
  for (size_t i = 0; info.name[i] != '\0' && i < 31; ++i) codec->plname[i] = static_cast<WCHAR>(info.name[i]);
  codec->plfreq = info.clock_rate;
  codec->pacsize = info.packet_samples;
  codec->rate = info.bit_rate;
  return 0;
}

int VoiceEngine::GetVersion(WCHAR* buffer, int length) {
  if (buffer == nullptr || length <= 0) return -1;
  // One place is kept for the terminator, and a longer text is cut: a length of 10 yields
  // "Softphone", a length of 1 an empty string.
  const size_t capacity = static_cast<size_t>(length) - 1;
  size_t i = 0;
  for (; i < capacity && kVersion[i] != 0; ++i) buffer[i] = kVersion[i];
  buffer[i] = 0;
  return 0;
}

// A null or empty ip means all interfaces, and port 0 lets the system choose. The values are only
// stored here; EnsureSocket uses them when it opens a socket.
int VoiceEngine::SetRecPort(int channel, int port, const WCHAR* ip) {
  if (channel != kChannel || port < 0 || port > 65535) return -1;
  uint32_t address = INADDR_ANY;
  if (ip != nullptr && ip[0] != 0 && !ParseIpv4(ip, &address)) return -1;
  std::lock_guard<std::mutex> lock(control_mutex_);
  // While listening, repeating the current values succeeds but changing them does not; StopListen
  // has to come first.
  if (listening_ && (port != rec_port_ || address != rec_address_)) return -1;
  rec_port_ = port;
  rec_address_ = address;
  return 0;
}

// REQUIRES: control_mutex_ held and the media thread stopped, since the thread uses the socket
// through a raw pointer that this call may invalidate.
bool VoiceEngine::EnsureSocket() {
  // An open socket is kept if it was made for this receive port, or if no receive port has been
  // set and sending alone needs it.
  if (socket_ != nullptr && (socket_rec_port_ == rec_port_ || rec_port_ < 0)) return true;
  // The socket was opened for sending before the receive port was known: reopen
  // it on the receive port; a running send stream goes on from the new one.
  socket_.reset();
  // Both "not set" (-1) and 0 become port 0, for which the system picks a free one.
  const uint16_t port = rec_port_ > 0 ? static_cast<uint16_t>(rec_port_) : 0;
  socket_ = RtpSocket::Open(rec_port_ >= 0 ? rec_address_ : INADDR_ANY, port);
  socket_rec_port_ = rec_port_;
  // The type of service belongs to the socket, so a reopened one needs it again.
  if (socket_ != nullptr && tos_ >= 0) socket_->SetTos(tos_);
  // A running send stream has lost its old socket. If no new one opens it is ended here, otherwise
  // StartMedia would give the thread a microphone with a null socket.
  if (socket_ == nullptr && sending_) {
    if (mic_ != nullptr) mic_->Stop();
    mic_.reset();
    sending_ = false;
  }
  return socket_ != nullptr;
}

// Both directions share one socket, so it closes only when neither needs it. Resetting the
// remembered port to -1 matches the state before any socket was opened.
void VoiceEngine::CloseSocketIfIdle() {
  if (!listening_ && !sending_) {
    socket_.reset();
    socket_rec_port_ = -1;
  }
}

void VoiceEngine::StartMedia() {
  // Does nothing if the thread runs already or no stream is active, so MediaPause can call it
  // unconditionally.
  if (media_thread_.joinable() || (!listening_ && !sending_ && !playing_)) return;
  // The thread gets its own copy of the plan and does not look at the stream flags. A change to a
  // stream therefore reaches it only through a stop and a restart, and the objects pointed to must
  // outlive the thread.
  MediaPlan plan;
  plan.socket = socket_.get();
  plan.listen = listening_;
  plan.mic = sending_ ? mic_.get() : nullptr;
  plan.playout = playing_ ? wave_out_ : nullptr;
  // Must be cleared before the thread is created, or a new loop could see the previous stop and
  // exit at once.
  media_stop_ = false;
  media_thread_ = std::thread([this, plan] { MediaLoop(plan); });
}

void VoiceEngine::StopMedia() {
  if (!media_thread_.joinable()) return;
  // The flag is set before the wake, so a loop roused from its wait finds it. Waking also spares
  // the caller the rest of the frame time.
  media_stop_ = true;
  media_wake_.Wake();
  // After the join the thread object is no longer joinable, which lets StartMedia create the next
  // one.
  media_thread_.join();
}

int VoiceEngine::StartListen(int channel) {
  if (channel != kChannel) return -1;
  std::lock_guard<std::mutex> lock(control_mutex_);
  if (listening_) return 0;
  // SetRecPort has to come before this call.
  if (rec_port_ < 0) return -1;
  MediaPause pause(this);
  if (!EnsureSocket()) return -1;
  // The thread is stopped here, so its receive state can be reset without a race. Packets left
  // from an earlier call must not be played in this one.
  jitter_.Clear();
  processor_.Reset();
  // With no source chosen, the first valid packet from the far end is accepted without waiting out
  // the takeover rule.
  have_source_ = false;
  candidate_count_ = 0;
  // Arrival times are counted from this moment, which keeps the converted values small.
  arrival_base_us_ = RealMicroseconds();
  listening_ = true;
  return 0;
}

int VoiceEngine::StopListen(int channel) {
  if (channel != kChannel) return -1;
  std::lock_guard<std::mutex> lock(control_mutex_);
  if (!listening_) return 0;
  MediaPause pause(this);
  listening_ = false;
  jitter_.Clear();
  CloseSocketIfIdle();
  return 0;
}

int VoiceEngine::StartPlayout(int channel) {
  if (channel != kChannel) return -1;
  std::lock_guard<std::mutex> lock(control_mutex_);
  if (playing_) return 0;
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = 8000;
  format.wBitsPerSample = 16;
  // One channel of 16 bits is 2 bytes per sample, and 8000 samples per second make 16000 bytes.
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = 16000;
  HWAVEOUT device = nullptr;
  // The device is opened before the media is paused, so a failure leaves streams that already run
  // undisturbed.
  if (platform::audio::OpenPushedWaveOut(&device, &format) != MMSYSERR_NOERROR) return -1;
  if (!options_.playout_record_path.empty()) platform::audio::RecordWaveOut(device, options_.playout_record_path);
  MediaPause pause(this);
  decoders_.clear();
  decoded_.clear();
  // No decoder has been used yet; a loss reported before the first packet then finds no decoder
  // and plays as silence.
  last_decoder_type_ = -1;
  wave_out_ = device;
  playing_ = true;
  return 0;
}

int VoiceEngine::StopPlayout(int channel) {
  if (channel != kChannel) return -1;
  std::lock_guard<std::mutex> lock(control_mutex_);
  if (!playing_) return 0;
  MediaPause pause(this);
  // The device closes only while the thread is stopped, as PlayBlock pushes to it. If closing
  // fails, the handle and playing_ stay as they were and playout resumes.
  if (waveOutClose(wave_out_) != MMSYSERR_NOERROR) return -1;
  wave_out_ = nullptr;
  playing_ = false;
  decoders_.clear();
  return 0;
}

int VoiceEngine::StartSend(int channel) {
  if (channel != kChannel) return -1;
  std::lock_guard<std::mutex> lock(control_mutex_);
  if (sending_) return 0;
  {
    // The inner scope releases params_mutex_ before MediaPause joins the thread. MediaLoop takes
    // this mutex in each frame, so holding it across the join would deadlock. Where both are held,
    // control_mutex_ is taken first.
    std::lock_guard<std::mutex> params(params_mutex_);
    // Both SetSendIP and SetSendPort must have been called; a zero in either field means it is
    // unset.
    if (far_end_.sin_port == 0 || far_end_.sin_addr.s_addr == 0) return -1;
  }
  MediaPause pause(this);
  if (!EnsureSocket()) return -1;
  mic_ = platform::audio::OpenCapture(options_.microphone);
  if (mic_ == nullptr) {
    // EnsureSocket may have opened the socket just for this call; it stays open only if listening
    // needs it.
    CloseSocketIfIdle();
    return -1;
  }
  send_.header = RtpHeader{};
  // Marks the first packet as the start of speech; SendBlock clears it after that packet.
  send_.header.marker = true;
  send_.header.ssrc = RandomWord();
  send_.header.sequence = static_cast<uint16_t>(RandomWord());
  send_.header.timestamp = RandomWord();
  // Samples of a half-filled packet from an earlier send stream are dropped.
  send_.filled = 0;
  sending_ = true;
  return 0;
}

int VoiceEngine::StopSend(int channel) {
  if (channel != kChannel) return -1;
  std::lock_guard<std::mutex> lock(control_mutex_);
  if (!sending_) return 0;
  MediaPause pause(this);
  // The microphone can be stopped and freed because MediaPause has joined the thread that reads
  // from it.
  mic_->Stop();
  mic_.reset();
  sending_ = false;
  CloseSocketIfIdle();
  return 0;
}

// Runs until media_stop_ is set. Each round waits for the frame deadline, then sends, receives and
// plays one block, so the three streams need no locks among themselves.
void VoiceEngine::MediaLoop(MediaPlan plan) {
  platform::Clock& clock = options_.clock != nullptr ? *options_.clock : platform::RealClock();
  uint64_t deadline = clock.TickMilliseconds();
  while (true) {
    sockaddr_in to;
    int payload_type;
    int packet_samples;
    {
      // Address, codec and packet size are copied together once per frame. A setter called during
      // a stream thus applies from the next frame and cannot change a packet halfway.
      std::lock_guard<std::mutex> params(params_mutex_);
      to = far_end_;
      payload_type = send_payload_type_;
      packet_samples = send_packet_samples_;
    }
    // Frames of 20 ms, or of 10 ms where the packet is an odd number of them.
    const size_t block = packet_samples % static_cast<int>(kPlayoutBlockSamples) == 0
                             ? kPlayoutBlockSamples
                             : static_cast<size_t>(kMinPacketSamples);
    // 160 samples are 20 ms and 80 are 10 ms. A packet of 240 leaves 80 over from 160, so it is
    // built from three 10 ms blocks. Adding to the previous deadline, not to the current time,
    // keeps small delays from building up.
    deadline += block / kSamplesPerMs;
    while (!media_stop_.load() && clock.TickMilliseconds() < deadline) clock.WaitUntilTick(media_wake_, deadline);
    // Checked again after the wait, which ends either at the deadline or on a stop.
    if (media_stop_.load()) return;
    // After a stall (a suspended process) the clock starts again from now rather
    // than catching up with a burst.
    const uint64_t now = clock.TickMilliseconds();
    // With a deadline of 1000 and now at 1250 the schedule moves to 1250. At 1150 it stays, and
    // the missed frames follow without waiting.
    if (deadline + kStallMs < now) deadline = now;
    if (plan.mic != nullptr) SendBlock(plan.socket, plan.mic, block, payload_type, packet_samples, to);
    // Receiving comes before playing, so a packet that arrived during the wait can be heard in
    // this same frame.
    if (plan.listen) ReceiveReady(plan.socket);
    if (plan.playout != nullptr) PlayBlock(plan.playout, block);
  }
}

void VoiceEngine::SendBlock(RtpSocket* socket, platform::audio::CaptureSource* mic, size_t block,
                            int payload_type, int packet_samples, const sockaddr_in& to) {
  SendState& send = send_;
  const auto samples = static_cast<size_t>(packet_samples);
  if (send.frame.size() != samples) {  // a new packet size starts a new packet
    send.frame.assign(samples, 0);
    send.filled = 0;
  }
  // When the microphone has no full block yet, what was gathered stays and the next frame goes on
  // from there.
  if (!mic->TakeFrame(send.frame.data() + send.filled, block)) return;
  // The packet size is a multiple of the block, so this lands exactly on the end: 480 after three
  // blocks of 160, 240 after three of 80.
  send.filled += block;
  if (send.filled < samples) return;
  send.filled = 0;
  processor_.Process(send.frame.data(), samples);
  // Muting comes after processing, so the processor goes on seeing the real microphone signal.
  // Silent packets are still sent, which keeps the stream running at the far end.
  if (muted_.load()) std::fill(send.frame.begin(), send.frame.end(), 0);
  // An encoder is made only when the payload type changes, and the type is noted even if that
  // fails, so a failed one is not retried at each packet.
  if (payload_type != send.encoder_type) {
    send.encoder = MakeEncoder(payload_type);
    send.encoder_type = payload_type;
  }
  if (send.encoder == nullptr) return;
  // The payload room of 480 bytes fits the longest G.711 packet; G.729 needs 60 bytes for the same
  // 480 samples.
  uint8_t packet[kRtpHeaderSize + kMaxPacketSamples];
  const size_t size = send.encoder->Encode(send.frame.data(), samples, packet + kRtpHeaderSize,
                                           sizeof(packet) - kRtpHeaderSize);
  send.header.payload_type = static_cast<uint8_t>(payload_type);
  WriteRtpHeader(send.header, packet);
  if (socket->Send(packet, kRtpHeaderSize + size, to)) ++packets_sent_;
  // The sequence number and timestamp advance even when the send failed, so the receiver sees a
  // lost packet rather than a shift in time. Both wrap around, as RTP expects.
  send.header.marker = false;
  ++send.header.sequence;
  send.header.timestamp += static_cast<uint32_t>(samples);
}

void VoiceEngine::ReceiveReady(RtpSocket* socket) {
  uint32_t far_address;
  {
    std::lock_guard<std::mutex> params(params_mutex_);
    // The address is read once for the whole call, so one lock covers all its rounds.
    far_address = far_end_.sin_addr.s_addr;
  }
  RtpBatch& batch = *batch_;
  for (int round = 0; round < kReceiveRounds; ++round) {
    socket->ReceiveReady(&batch);
    for (size_t i = 0; i < batch.count; ++i) {
      // Voice is taken only from the far end the call was set up with.
      if (far_address == 0 || batch.from[i].sin_addr.s_addr != far_address) {
        ++packets_rejected_;
        continue;
      }
      const auto view = ParseRtpPacket(batch.data[i], batch.size[i]);
      // Unknown types count as one byte per sample here, so the FindCodec test below is still
      // needed. The upper limit works on samples, not bytes: a G.729 payload of 62 bytes gives 7 *
      // 80 = 560 samples and is rejected.
      const uint32_t samples = view ? PayloadSamples(view->header.payload_type, view->payload_size) : 0;
      if (!view || FindCodec(view->header.payload_type) == nullptr || samples == 0 ||
          samples > static_cast<uint32_t>(kMaxPacketSamples)) {
        ++packets_rejected_;
        continue;
      }
      const RtpHeader& header = view->header;
      const int64_t now_us = batch.arrival_us[i];
      const in_port_t port = batch.from[i].sin_port;
      // A stream is known by its SSRC together with its port; a change in either makes the packet
      // a candidate for a new source.
      if (!have_source_ || header.ssrc != source_.ssrc() || port != source_port_) {
        // Two interleaved streams would otherwise restart each other at every
        // packet and neither would ever be heard.
        if (candidate_count_ == 0 || header.ssrc != candidate_ssrc_ || port != candidate_port_) {
          candidate_ssrc_ = header.ssrc;
          candidate_port_ = port;
          candidate_count_ = 0;
        }
        // Counts packets in a row from one candidate. A different candidate restarts the count
        // above, and a packet of the current source clears it below.
        ++candidate_count_;
        // While the current source was heard less than 120 ms ago, a candidate's first two packets
        // are rejected and the third takes over. After a longer quiet the first one does.
        if (have_source_ && now_us - last_from_source_us_ < kSourceQuietUs &&
            candidate_count_ < kTakeOverPackets) {
          ++packets_rejected_;
          continue;
        }
        // Numbering starts again at this packet, and the buffer is emptied because the old
        // stream's sequence numbers have no relation to the new ones.
        source_.Reset(header.ssrc, header.sequence);
        jitter_.Clear();
        have_source_ = true;
        source_port_ = port;
      }
      candidate_count_ = 0;
      last_from_source_us_ = now_us;
      uint32_t extended = 0;
      if (!source_.Update(header.sequence, &extended)) continue;
      // Arrival in timestamp units (8 per millisecond), from the kernel's receive time.
      const auto arrival = static_cast<uint32_t>((batch.arrival_us[i] - arrival_base_us_) * 8 / 1000);
      // Both values run at 8000 per second: two packets sent 160 timestamp units apart and
      // received 20000 microseconds apart also differ by 20000 * 8 / 1000 = 160 in arrival, so
      // they add no jitter.
      source_.UpdateJitter(header.timestamp, arrival);
      jitter_stat_ = source_.jitter();
      BufferedPacket packet;
      // The buffer orders by the 32-bit extended number, not by the 16-bit one in the header.
      packet.sequence = extended;
      packet.payload_type = header.payload_type;
      packet.samples = samples;
      // The payload is copied because the next round fills the batch again.
      packet.payload.assign(view->payload, view->payload + view->payload_size);
      jitter_.Put(std::move(packet));
      last_payload_type_ = header.payload_type;
      ++packets_received_;
    }
    // A batch that is not full means the socket had nothing more waiting, so another round would
    // be wasted.
    if (batch.count < RtpBatch::kCapacity) break;
  }
}

void VoiceEngine::PlayBlock(HWAVEOUT device, size_t count) {
  // Packets and blocks need not be the same length, so decoded_ keeps the remainder: a packet of
  // 240 samples fills a block of 160 and leaves 80 for the next.
  while (decoded_.size() < count) {
    BufferedPacket packet;
    uint32_t lost = 0;
    const JitterBuffer::Take take = jitter_.Next(&packet, &lost);
    if (take == JitterBuffer::Take::kEmpty) {
      // Nothing is buffered, so silence fills the rest of the block; samples already decoded stay
      // in front of it.
      decoded_.resize(count, 0);
      break;
    }
    // A lost packet has no type of its own, so the decoder used last conceals it, as it holds the
    // state of the speech before the gap.
    const int type = take == JitterBuffer::Take::kPacket ? packet.payload_type : last_decoder_type_;
    // One decoder is kept per payload type, so a stream that switches codecs and back finds its
    // earlier decoder again.
    auto& decoder = decoders_[type];
    if (decoder == nullptr) decoder = MakeDecoder(type);
    const size_t old = decoded_.size();
    if (take == JitterBuffer::Take::kLost) {
      // The gap is filled with zeros first, so it keeps its length even when no decoder exists.
      // `lost` is a number of samples, not packets.
      decoded_.resize(old + lost, 0);
      if (decoder != nullptr) decoder->Conceal(decoded_.data() + old, lost);
      continue;
    }
    last_decoder_type_ = type;
    decoded_.resize(old + packet.samples, 0);
    if (decoder != nullptr) {
      const size_t got = decoder->Decode(packet.payload.data(), packet.payload.size(), decoded_.data() + old,
                                         packet.samples);
      // Trims the buffer to what was really decoded, so no padding is played after a short result.
      decoded_.resize(old + got);
    }
  }
  int16_t samples[kPlayoutBlockSamples];
  std::copy(decoded_.begin(), decoded_.begin() + static_cast<std::ptrdiff_t>(count), samples);
  decoded_.erase(decoded_.begin(), decoded_.begin() + static_cast<std::ptrdiff_t>(count));
  const uint32_t volume = volume_.load() < kFullVolume ? volume_.load() : kFullVolume;
  for (size_t i = 0; i < count; ++i) {
    // 0xFF00 is full volume and leaves samples unchanged; half of it, 0x7F80, turns 10000 into
    // 5000. The product fits in 32 bits: 32768 * 65280 is 2139095040, just below the limit.
    samples[i] = static_cast<int16_t>(samples[i] * static_cast<int32_t>(volume) / 0xFF00);
  }
  // The processor is given the samples after the volume step, so its echo reference has the level
  // that is pushed to the device.
  processor_.OnPlayed(samples, count);
  uint8_t bytes[kPlayoutBlockSamples * 2];
  for (size_t i = 0; i < count; ++i) {
    // Written low byte first, the order of 16-bit PCM in a wave device, whatever the order of the
    // host.
    bytes[2 * i] = static_cast<uint8_t>(samples[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>((samples[i] >> 8) & 0xFF);
  }
  platform::audio::PushWaveOut(device, bytes, 2 * count);
}

int VoiceEngine::GetWaveOutHandle(HWAVEOUT* handle) {
  if (handle == nullptr) return -1;
  std::lock_guard<std::mutex> lock(control_mutex_);
  if (!playing_) return -1;
  *handle = wave_out_;
  return 0;
}

// Can be called during a send stream; the next frame then goes to the new port.
int VoiceEngine::SetSendPort(int channel, int port) {
  if (channel != kChannel || port <= 0 || port > 65535) return -1;
  std::lock_guard<std::mutex> lock(control_mutex_);
  std::lock_guard<std::mutex> params(params_mutex_);
  far_end_.sin_family = AF_INET;
  far_end_.sin_port = htons(static_cast<uint16_t>(port));
  return 0;
}

// This address is also the only one ReceiveReady accepts voice from, so until it is set all
// incoming packets are rejected.
int VoiceEngine::SetSendIP(int channel, const WCHAR* ip) {
  uint32_t address = 0;
  if (channel != kChannel || !ParseIpv4(ip, &address) || address == INADDR_ANY) return -1;
  std::lock_guard<std::mutex> lock(control_mutex_);
  std::lock_guard<std::mutex> params(params_mutex_);
  far_end_.sin_family = AF_INET;
  far_end_.sin_addr.s_addr = address;
  return 0;
}

int VoiceEngine::SetSendCodec(int channel, const GIPS_CodecInst* codec) {
  if (channel != kChannel || codec == nullptr) return -1;
  const CodecInfo* info = FindCodec(codec->pltype);
  // Type, name and clock rate must all describe the same codec. Packet sizes run from 80 to 480 in
  // steps of 80, so 240 is accepted and 200 is not. The rate field is not looked at.
  if (info == nullptr || !SameName(codec->plname, info->name) || codec->plfreq != info->clock_rate ||
      codec->pacsize < kMinPacketSamples || codec->pacsize > kMaxPacketSamples ||
      codec->pacsize % kMinPacketSamples != 0) {
    return -1;
  }
  std::lock_guard<std::mutex> lock(control_mutex_);
  std::lock_guard<std::mutex> params(params_mutex_);
  send_payload_type_ = info->payload_type;
  send_packet_samples_ = codec->pacsize;
  return 0;
}

int VoiceEngine::SetSendTOS(int channel, int tos) {
  if (channel != kChannel || tos < 0 || tos > 255) return -1;
  std::lock_guard<std::mutex> lock(control_mutex_);
  // With no socket open the value is only stored, and EnsureSocket applies it later. If an open
  // socket refuses it, the old value is kept.
  if (socket_ != nullptr && !socket_->SetTos(tos)) return -1;
  tos_ = tos;
  return 0;
}

int VoiceEngine::SetWaveOutVolume(unsigned int volume) {
  // Larger values are limited to full volume. The media thread reads this atomic at each block, so
  // no lock or pause is needed.
  volume_ = volume > kFullVolume ? kFullVolume : volume;
  return 0;
}

int VoiceEngine::MuteMic(int mute) {
  if (mute != 0 && mute != 1) return -1;
  // Takes effect with the next packet that fills up, including samples already gathered for it.
  muted_ = mute == 1;
  return 0;
}

int VoiceEngine::LocalPort() {
  std::lock_guard<std::mutex> lock(control_mutex_);
  // Tells which port the system chose when the receive port was 0 or unset; 0 means that no socket
  // is open.
  return socket_ != nullptr ? socket_->local_port() : 0;
}

// The values are read one after another without control_mutex_, so they may come from slightly
// different moments of a running call.
EngineStats VoiceEngine::Stats() {
  EngineStats stats;
  stats.packets_sent = packets_sent_.load();
  stats.packets_received = packets_received_.load();
  stats.packets_rejected = packets_rejected_.load();
  stats.packets_dropped = jitter_.dropped();
  stats.jitter = jitter_stat_.load();
  stats.last_payload_type = last_payload_type_.load();
  return stats;
}

}  // namespace platform::voice
