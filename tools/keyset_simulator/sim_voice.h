// The telephone system's side of a call's voice: a voice engine of its own that
// receives on the system's address and sends its microphone (a tone, a WAV file,
// silence) to the phone's RTP port, so that voice flows both ways and the phone
// has something to play. Optional: only programs that link keyset_simulator_voice
// have it.
//
// Threads: the engine's own (owned by it); every function may be called from any
// thread. Stop (or the destructor) stops the streams and joins them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/capture_source.h"
#include "tools/keyset_simulator/sim_exchange.h"

namespace platform::voice {
class VoiceEngine;
struct EngineStats;
}  // namespace platform::voice

namespace keyset_sim {

struct SimVoiceStats {
  uint64_t packets_sent = 0;
  uint64_t packets_received = 0;
  int last_payload_type = -1;
};

class SimVoice : public VoiceLine {
 public:
  // The microphone as the environment picks it (SOFTPHONE_MIC, else silence).
  SimVoice();
  explicit SimVoice(const platform::audio::CaptureOptions& microphone);
  ~SimVoice() override;
  SimVoice(const SimVoice&) = delete;
  SimVoice& operator=(const SimVoice&) = delete;

  // Receives on local_address (any free port, see port()) and sends the codec
  // ("PCMU", "PCMA", "G729") to phone_address:phone_port. False when the engine
  // refuses a step (nothing keeps running then).
  bool Start(const std::string& local_address, const std::string& phone_address,
             uint16_t phone_port, const std::string& codec) override;
  void Stop() override;
  // The local RTP port while started, else 0.
  uint16_t port() const override;
  VoicePackets Packets() const override;
  SimVoiceStats Stats() const;

 private:
  platform::audio::CaptureOptions microphone_;
  std::unique_ptr<platform::voice::VoiceEngine> engine_;
};

}  // namespace keyset_sim
