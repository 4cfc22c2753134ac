// The voice engine's calls, its receive and send threads and the playout fed from
// the wave-out device's completion callback.
#include "platform/voice/voice_engine.h"

#include <arpa/inet.h>
#include <sys/random.h>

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
constexpr size_t kMaxDatagram = 2048;
constexpr int kMinPacketSamples = 80;
constexpr int kMaxPacketSamples = 480;
// Another stream (SSRC or port) from the far end's address replaces the one being
// played only after the latter has been quiet this long: two longest packets.
constexpr auto kSourceQuiet = std::chrono::milliseconds(120);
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
  if (::inet_pton(AF_INET, narrow, &parsed) != 1) return false;
  *address = parsed.s_addr;
  return true;
}

bool SameName(const WCHAR* wide, const char* name) {
  size_t i = 0;
  for (; i < 32 && name[i] != '\0'; ++i) {
    WCHAR c = wide[i];
    if (c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - u'a' + u'A');
    if (c != static_cast<WCHAR>(name[i])) return false;
  }
  return i < 32 && wide[i] == 0;
}

// Samples of one payload of a codec; 0 for a payload that no frame count fits.
uint32_t PayloadSamples(int payload_type, size_t size) {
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
  if (::getrandom(&value, sizeof(value), GRND_NONBLOCK) == static_cast<ssize_t>(sizeof(value))) return value;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<uint32_t>(now) ^ static_cast<uint32_t>(now >> 32) ^ 0x9E3779B9u;
}

}  // namespace

VoiceEngine::VoiceEngine(EngineOptions options) : options_(std::move(options)) {
  std::lock_guard<std::mutex> lock(control_mutex_);
  ApplyProcessing();
}

VoiceEngine::~VoiceEngine() {
  StopSend(kChannel);
  StopPlayout(kChannel);
  StopListen(kChannel);
}

void VoiceEngine::ApplyProcessing() {
  processor_.SetEcho(ec_status_ != 0, ec_type_);
  processor_.SetNoiseReduction(nr_status_ != 0, nr_policy_);
  processor_.SetGainControl(agc_status_ != 0);
}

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
  for (size_t i = 0; info.name[i] != '\0' && i < 31; ++i) codec->plname[i] = static_cast<WCHAR>(info.name[i]);
  codec->plfreq = info.clock_rate;
  codec->pacsize = info.packet_samples;
  codec->rate = info.bit_rate;
  return 0;
}

int VoiceEngine::GetVersion(WCHAR* buffer, int length) {
  if (buffer == nullptr || length <= 0) return -1;
  const size_t capacity = static_cast<size_t>(length) - 1;
  size_t i = 0;
  for (; i < capacity && kVersion[i] != 0; ++i) buffer[i] = kVersion[i];
  buffer[i] = 0;
  return 0;
}

int VoiceEngine::SetRecPort(int channel, int port, const WCHAR* ip) {
  if (channel != kChannel || port < 0 || port > 65535) return -1;
  uint32_t address = INADDR_ANY;
  if (ip != nullptr && ip[0] != 0 && !ParseIpv4(ip, &address)) return -1;
  std::lock_guard<std::mutex> lock(control_mutex_);
  if (listening_ && (port != rec_port_ || address != rec_address_)) return -1;
  rec_port_ = port;
  rec_address_ = address;
  return 0;
}

bool VoiceEngine::EnsureSocket() {
  if (socket_ != nullptr && (socket_rec_port_ == rec_port_ || rec_port_ < 0)) return true;
  // The socket was opened for sending before the receive port was known: reopen
  // it on the receive port, carrying a running send stream over.
  const bool was_sending = sending_;
  if (was_sending) StopSendThread();
  socket_.reset();
  const uint16_t port = rec_port_ > 0 ? static_cast<uint16_t>(rec_port_) : 0;
  socket_ = RtpSocket::Open(rec_port_ >= 0 ? rec_address_ : INADDR_ANY, port);
  socket_rec_port_ = rec_port_;
  if (socket_ != nullptr && tos_ >= 0) socket_->SetTos(tos_);
  if (was_sending && (socket_ == nullptr || !StartSendThread())) sending_ = false;
  return socket_ != nullptr;
}

void VoiceEngine::CloseSocketIfIdle() {
  if (!listening_ && !sending_) {
    socket_.reset();
    socket_rec_port_ = -1;
  }
}

int VoiceEngine::StartListen(int channel) {
  if (channel != kChannel) return -1;
  std::lock_guard<std::mutex> lock(control_mutex_);
  if (listening_) return 0;
  if (rec_port_ < 0 || !EnsureSocket()) return -1;
  socket_->ClearWake();
  jitter_.Clear();
  processor_.Reset();
  RtpSocket* socket = socket_.get();
  receive_thread_ = std::thread([this, socket] { ReceiveLoop(socket); });
  listening_ = true;
  return 0;
}

void VoiceEngine::StopReceiveThread() {
  if (!receive_thread_.joinable()) return;
  socket_->Wake();
  receive_thread_.join();
}

int VoiceEngine::StopListen(int channel) {
  if (channel != kChannel) return -1;
  std::lock_guard<std::mutex> lock(control_mutex_);
  if (!listening_) return 0;
  StopReceiveThread();
  listening_ = false;
  jitter_.Clear();
  CloseSocketIfIdle();
  return 0;
}

void VoiceEngine::OnWaveOutDone(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  if (message != WOM_DONE) return;
  reinterpret_cast<VoiceEngine*>(instance)->RefillBlock(reinterpret_cast<WAVEHDR*>(param1));
}

void VoiceEngine::RefillBlock(WAVEHDR* header) {
  if (playout_stopping_.load()) return;
  while (decoded_.size() < kPlayoutBlockSamples) {
    BufferedPacket packet;
    uint32_t lost = 0;
    const JitterBuffer::Take take = jitter_.Next(&packet, &lost);
    if (take == JitterBuffer::Take::kEmpty) {
      decoded_.resize(kPlayoutBlockSamples, 0);
      break;
    }
    const int type = take == JitterBuffer::Take::kPacket ? packet.payload_type : last_decoder_type_;
    auto& decoder = decoders_[type];
    if (decoder == nullptr) decoder = MakeDecoder(type);
    const size_t old = decoded_.size();
    if (take == JitterBuffer::Take::kLost) {
      decoded_.resize(old + lost, 0);
      if (decoder != nullptr) decoder->Conceal(decoded_.data() + old, lost);
      continue;
    }
    last_decoder_type_ = type;
    decoded_.resize(old + packet.samples, 0);
    if (decoder != nullptr) {
      const size_t got = decoder->Decode(packet.payload.data(), packet.payload.size(), decoded_.data() + old,
                                         packet.samples);
      decoded_.resize(old + got);
    }
  }
  int16_t samples[kPlayoutBlockSamples];
  std::memcpy(samples, decoded_.data(), sizeof(samples));
  decoded_.erase(decoded_.begin(), decoded_.begin() + kPlayoutBlockSamples);
  const uint32_t volume = volume_.load() < kFullVolume ? volume_.load() : kFullVolume;
  for (int16_t& sample : samples) sample = static_cast<int16_t>(sample * static_cast<int32_t>(volume) / 0xFF00);
  processor_.OnPlayed(samples, kPlayoutBlockSamples);
  auto* bytes = reinterpret_cast<uint8_t*>(header->lpData);
  for (int i = 0; i < kPlayoutBlockSamples; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(samples[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>((samples[i] >> 8) & 0xFF);
  }
  waveOutWrite(wave_out_, header, sizeof(WAVEHDR));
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
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = 16000;
  HWAVEOUT device = nullptr;
  if (waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&VoiceEngine::OnWaveOutDone),
                  reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    return -1;
  }
  if (!options_.playout_record_path.empty()) platform::audio::RecordWaveOut(device, options_.playout_record_path);
  decoders_.clear();
  decoded_.clear();
  last_decoder_type_ = -1;
  playout_stopping_ = false;
  wave_out_ = device;
  for (int i = 0; i < kPlayoutBlocks; ++i) {
    blocks_[i] = WAVEHDR{};
    blocks_[i].lpData = reinterpret_cast<LPSTR>(block_bytes_[i]);
    blocks_[i].dwBufferLength = sizeof(block_bytes_[i]);
    std::memset(block_bytes_[i], 0, sizeof(block_bytes_[i]));
    waveOutPrepareHeader(device, &blocks_[i], sizeof(WAVEHDR));
    waveOutWrite(device, &blocks_[i], sizeof(WAVEHDR));
  }
  playing_ = true;
  return 0;
}

int VoiceEngine::StopPlayout(int channel) {
  if (channel != kChannel) return -1;
  std::lock_guard<std::mutex> lock(control_mutex_);
  if (!playing_) return 0;
  playout_stopping_ = true;
  // A completion that began before the flag was set may queue its block once
  // more; the second reset returns it for good.
  MMRESULT closed = MMSYSERR_ERROR;
  for (int attempt = 0; attempt < 3 && closed != MMSYSERR_NOERROR; ++attempt) {
    waveOutReset(wave_out_);
    for (WAVEHDR& block : blocks_) waveOutUnprepareHeader(wave_out_, &block, sizeof(WAVEHDR));
    closed = waveOutClose(wave_out_);
  }
  if (closed != MMSYSERR_NOERROR) return -1;
  wave_out_ = nullptr;
  playing_ = false;
  decoders_.clear();
  return 0;
}

int VoiceEngine::GetWaveOutHandle(HWAVEOUT* handle) {
  if (handle == nullptr) return -1;
  std::lock_guard<std::mutex> lock(control_mutex_);
  if (!playing_) return -1;
  *handle = wave_out_;
  return 0;
}

int VoiceEngine::SetSendPort(int channel, int port) {
  if (channel != kChannel || port <= 0 || port > 65535) return -1;
  std::lock_guard<std::mutex> lock(control_mutex_);
  std::lock_guard<std::mutex> params(params_mutex_);
  far_end_.sin_family = AF_INET;
  far_end_.sin_port = htons(static_cast<uint16_t>(port));
  return 0;
}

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

bool VoiceEngine::StartSendThread() {
  mic_ = platform::audio::OpenCapture(options_.microphone);
  if (mic_ == nullptr) return false;
  RtpSocket* socket = socket_.get();
  platform::audio::CaptureSource* mic = mic_.get();
  send_thread_ = std::thread([this, socket, mic] { SendLoop(socket, mic); });
  return true;
}

void VoiceEngine::StopSendThread() {
  if (mic_ != nullptr) mic_->Stop();
  if (send_thread_.joinable()) send_thread_.join();
  mic_.reset();
}

int VoiceEngine::StartSend(int channel) {
  if (channel != kChannel) return -1;
  std::lock_guard<std::mutex> lock(control_mutex_);
  if (sending_) return 0;
  {
    std::lock_guard<std::mutex> params(params_mutex_);
    if (far_end_.sin_port == 0 || far_end_.sin_addr.s_addr == 0) return -1;
  }
  if (!EnsureSocket()) return -1;
  if (!StartSendThread()) {
    CloseSocketIfIdle();
    return -1;
  }
  sending_ = true;
  return 0;
}

int VoiceEngine::StopSend(int channel) {
  if (channel != kChannel) return -1;
  std::lock_guard<std::mutex> lock(control_mutex_);
  if (!sending_) return 0;
  StopSendThread();
  sending_ = false;
  CloseSocketIfIdle();
  return 0;
}

int VoiceEngine::SetSendTOS(int channel, int tos) {
  if (channel != kChannel || tos < 0 || tos > 255) return -1;
  std::lock_guard<std::mutex> lock(control_mutex_);
  if (socket_ != nullptr && !socket_->SetTos(tos)) return -1;
  tos_ = tos;
  return 0;
}

int VoiceEngine::SetWaveOutVolume(unsigned int volume) {
  volume_ = volume > kFullVolume ? kFullVolume : volume;
  return 0;
}

int VoiceEngine::MuteMic(int mute) {
  if (mute != 0 && mute != 1) return -1;
  muted_ = mute == 1;
  return 0;
}

int VoiceEngine::LocalPort() {
  std::lock_guard<std::mutex> lock(control_mutex_);
  return socket_ != nullptr ? socket_->local_port() : 0;
}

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

void VoiceEngine::SendLoop(RtpSocket* socket, platform::audio::CaptureSource* mic) {
  RtpHeader header;
  header.marker = true;
  header.ssrc = RandomWord();
  header.sequence = static_cast<uint16_t>(RandomWord());
  header.timestamp = RandomWord();
  std::unique_ptr<VoiceEncoder> encoder;
  int encoder_type = -1;
  std::vector<int16_t> frame;
  uint8_t packet[kRtpHeaderSize + kMaxPacketSamples];
  while (true) {
    sockaddr_in to;
    int payload_type;
    int samples;
    {
      std::lock_guard<std::mutex> params(params_mutex_);
      to = far_end_;
      payload_type = send_payload_type_;
      samples = send_packet_samples_;
    }
    frame.resize(static_cast<size_t>(samples));
    if (!mic->ReadFrame(frame.data(), frame.size())) break;
    processor_.Process(frame.data(), frame.size());
    if (muted_.load()) std::fill(frame.begin(), frame.end(), 0);
    if (payload_type != encoder_type) {
      encoder = MakeEncoder(payload_type);
      encoder_type = payload_type;
    }
    if (encoder == nullptr) continue;
    const size_t size = encoder->Encode(frame.data(), frame.size(), packet + kRtpHeaderSize,
                                        sizeof(packet) - kRtpHeaderSize);
    header.payload_type = static_cast<uint8_t>(payload_type);
    WriteRtpHeader(header, packet);
    if (socket->Send(packet, kRtpHeaderSize + size, to)) ++packets_sent_;
    header.marker = false;
    ++header.sequence;
    header.timestamp += static_cast<uint32_t>(samples);
  }
}

void VoiceEngine::ReceiveLoop(RtpSocket* socket) {
  const auto start = std::chrono::steady_clock::now();
  RtpSource source;
  bool have_source = false;
  in_port_t source_port = 0;
  std::chrono::steady_clock::time_point last_from_source;
  uint32_t candidate_ssrc = 0;  // another stream's packets in a row
  in_port_t candidate_port = 0;
  int candidate_count = 0;
  uint8_t buffer[kMaxDatagram];
  sockaddr_in from{};
  long got;
  while ((got = socket->Receive(buffer, sizeof(buffer), &from)) >= 0) {
    uint32_t far_address;
    {
      std::lock_guard<std::mutex> params(params_mutex_);
      far_address = far_end_.sin_addr.s_addr;
    }
    // Voice is taken only from the far end the call was set up with.
    if (far_address == 0 || from.sin_addr.s_addr != far_address) {
      ++packets_rejected_;
      continue;
    }
    const auto view = ParseRtpPacket(buffer, static_cast<size_t>(got));
    const uint32_t samples = view ? PayloadSamples(view->header.payload_type, view->payload_size) : 0;
    if (!view || FindCodec(view->header.payload_type) == nullptr || samples == 0 ||
        samples > static_cast<uint32_t>(kMaxPacketSamples)) {
      ++packets_rejected_;
      continue;
    }
    const RtpHeader& header = view->header;
    const auto now = std::chrono::steady_clock::now();
    if (!have_source || header.ssrc != source.ssrc() || from.sin_port != source_port) {
      // Two interleaved streams would otherwise restart each other at every packet
      // and neither would ever be heard.
      if (candidate_count == 0 || header.ssrc != candidate_ssrc || from.sin_port != candidate_port) {
        candidate_ssrc = header.ssrc;
        candidate_port = from.sin_port;
        candidate_count = 0;
      }
      ++candidate_count;
      if (have_source && now - last_from_source < kSourceQuiet && candidate_count < kTakeOverPackets) {
        ++packets_rejected_;
        continue;
      }
      source.Reset(header.ssrc, header.sequence);
      jitter_.Clear();
      have_source = true;
      source_port = from.sin_port;
    }
    candidate_count = 0;
    last_from_source = now;
    uint32_t extended = 0;
    if (!source.Update(header.sequence, &extended)) continue;
    const auto elapsed = now - start;
    const auto arrival = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * 8 / 1000);
    source.UpdateJitter(header.timestamp, arrival);
    jitter_stat_ = source.jitter();
    BufferedPacket packet;
    packet.sequence = extended;
    packet.payload_type = header.payload_type;
    packet.samples = samples;
    packet.payload.assign(view->payload, view->payload + view->payload_size);
    jitter_.Put(std::move(packet));
    last_payload_type_ = header.payload_type;
    ++packets_received_;
  }
}

}  // namespace platform::voice
