// The simulator's voice engine.
#include "tools/keyset_simulator/sim_voice.h"

#include "platform/voice/voice_engine.h"

namespace keyset_sim {
namespace {

// Runs a voice engine for the telephone system's side of a call. Start ends any earlier engine,
// looks up the codec by name, sets addresses, port and codec, and then starts listening and
// sending; Stop and the destructor end it again. Between calls engine_ is set just when a start
// has succeeded, and port, Packets and Stats rely on this to answer with defaults when nothing
// runs.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

SimVoice::SimVoice() = default;

SimVoice::SimVoice(const platform::audio::CaptureOptions& microphone) : microphone_(microphone) {}

SimVoice::~SimVoice() { Stop(); }

bool SimVoice::Start(const std::string& local_address, const std::string& phone_address,
                     uint16_t phone_port, const std::string& codec) {
  Stop();
  platform::voice::EngineOptions options;
  options.microphone = microphone_;
  engine_ = std::make_unique<platform::voice::VoiceEngine>(options);
  GIPS_CodecInst chosen{};
  bool found = false;
  for (int i = 0; i < engine_->GetNofCodecs() && !found; ++i) {
    GIPS_CodecInst entry{};
    if (engine_->GetCodec(i, &entry) != 0) continue;
    const std::u16string name = Wide(codec);
    // A name of 32 or more characters cannot match, whatever the engine lists.
    found = name.size() < 32 && std::u16string(entry.plname) == name;
    if (found) chosen = entry;
  }
  const std::u16string local = Wide(local_address);
  const std::u16string phone = Wide(phone_address);
  // The chain ends at the first step that fails, and an unknown codec skips it entirely. Receive
  // port 0 leaves the choice to the engine, so callers read it from port() afterwards.
  const bool started = found && engine_->SetRecPort(0, 0, local.c_str()) == 0 &&
                       engine_->SetSendIP(0, phone.c_str()) == 0 &&
                       engine_->SetSendPort(0, phone_port) == 0 &&
                       engine_->SetSendCodec(0, &chosen) == 0 && engine_->StartListen(0) == 0 &&
                       engine_->StartSend(0) == 0;
  if (!started) engine_.reset();
  return started;
}

void SimVoice::Stop() {
  if (engine_ == nullptr) return;
  engine_->StopSend(0);
  engine_->StopListen(0);
  engine_.reset();
}

uint16_t SimVoice::port() const {
  return engine_ != nullptr ? static_cast<uint16_t>(engine_->LocalPort()) : 0;
}

VoicePackets SimVoice::Packets() const {
  const SimVoiceStats stats = Stats();
  return VoicePackets{stats.packets_sent, stats.packets_received};
}

SimVoiceStats SimVoice::Stats() const {
  SimVoiceStats stats;
  if (engine_ == nullptr) return stats;
  const platform::voice::EngineStats engine = engine_->Stats();
  stats.packets_sent = engine.packets_sent;
  stats.packets_received = engine.packets_received;
  stats.last_payload_type = engine.last_payload_type;
  return stats;
}

}  // namespace keyset_sim
