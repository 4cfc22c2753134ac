// The process-wide engine behind the client's calls.
#include "platform/voice/soft_ve.h"

#include <memory>
#include <mutex>

#include "platform/voice/voice_engine.h"

namespace platform::voice {
namespace {
// Keeps one shared engine behind free functions that forward to it. Initialisation creates the
// engine if there is none, termination takes it out of the global pointer, and the forwarding
// functions in between each take their own reference before calling the engine method of the same
// name. The mutex guards the pointer alone: it is released before the engine method runs, so it
// does not order such calls against each other.
std::mutex g_engine_mutex;
std::shared_ptr<VoiceEngine> g_engine;
}  // namespace

// Returns a copy of the pointer made under the lock, so the caller's engine stays alive even if
// termination empties the global right afterwards. Null before initialisation and after
// termination.
std::shared_ptr<VoiceEngine> ProcessVoiceEngine() {
  std::lock_guard<std::mutex> lock(g_engine_mutex);
  return g_engine;
}

}  // namespace platform::voice

using platform::voice::ProcessVoiceEngine;

int _SOFT_VE_Init() {
  std::lock_guard<std::mutex> lock(platform::voice::g_engine_mutex);
  // Initialisations are not counted: two in a row share one engine, and a single terminate then
  // removes it.
  if (platform::voice::g_engine == nullptr) {
    platform::voice::g_engine = std::make_shared<platform::voice::VoiceEngine>();
  }
  return 0;
}

int _SOFT_VE_Terminate() {
  // Declared outside the locked block so that, if this is the last reference, the engine is
  // destroyed after the mutex is released and other callers need not wait for its shutdown.
  std::shared_ptr<platform::voice::VoiceEngine> engine;
  {
    std::lock_guard<std::mutex> lock(platform::voice::g_engine_mutex);
    engine.swap(platform::voice::g_engine);
  }
  // A call still running on another thread keeps the engine until it returns.
  return engine != nullptr ? 0 : -1;
}

// Expands to the whole body of a forwarding function, return included. The local reference holds
// the engine for the length of the call, and the arguments are evaluated only when an engine
// exists.
#define PLATFORM_SOFT_VE_CALL(call)             \
  do {                                          \
    auto engine = ProcessVoiceEngine();         \
    return engine != nullptr ? engine->call : -1; \
  } while (false)

int _SOFT_VE_SetECStatus(int status) { PLATFORM_SOFT_VE_CALL(SetECStatus(status)); }
int _SOFT_VE_SetECType(int type) { PLATFORM_SOFT_VE_CALL(SetECType(type)); }
int _SOFT_VE_SetNRStatus(int status) { PLATFORM_SOFT_VE_CALL(SetNRStatus(status)); }
int _SOFT_VE_SetNRPolicy(int policy) { PLATFORM_SOFT_VE_CALL(SetNRPolicy(policy)); }
int _SOFT_VE_SetAGCStatus(int status) { PLATFORM_SOFT_VE_CALL(SetAGCStatus(status)); }
// With no engine a getter also gives -1, so callers must tell that apart from a status.
int _SOFT_VE_GetECStatus() { PLATFORM_SOFT_VE_CALL(GetECStatus()); }
int _SOFT_VE_GetECType() { PLATFORM_SOFT_VE_CALL(GetECType()); }
int _SOFT_VE_GetNRStatus() { PLATFORM_SOFT_VE_CALL(GetNRStatus()); }
int _SOFT_VE_GetNRPolicy() { PLATFORM_SOFT_VE_CALL(GetNRPolicy()); }
int _SOFT_VE_GetAGCStatus() { PLATFORM_SOFT_VE_CALL(GetAGCStatus()); }
int _SOFT_VE_GetNofCodecs() { PLATFORM_SOFT_VE_CALL(GetNofCodecs()); }
// With no engine the record is left as the caller passed it.
int _SOFT_VE_GetCodec(int index, GIPS_CodecInst* codec) { PLATFORM_SOFT_VE_CALL(GetCodec(index, codec)); }
int _SOFT_VE_GetVersion(WCHAR* buffer, int length) { PLATFORM_SOFT_VE_CALL(GetVersion(buffer, length)); }
int _SOFT_VE_SetRecPort(int channel, int port, const WCHAR* ip) {
  PLATFORM_SOFT_VE_CALL(SetRecPort(channel, port, ip));
}
int _SOFT_VE_StartListen(int channel) { PLATFORM_SOFT_VE_CALL(StartListen(channel)); }
int _SOFT_VE_StartPlayout(int channel) { PLATFORM_SOFT_VE_CALL(StartPlayout(channel)); }
int _SOFT_VE_GetWaveOutHandle(HWAVEOUT* handle) { PLATFORM_SOFT_VE_CALL(GetWaveOutHandle(handle)); }
int _SOFT_VE_StopPlayout(int channel) { PLATFORM_SOFT_VE_CALL(StopPlayout(channel)); }
int _SOFT_VE_StopListen(int channel) { PLATFORM_SOFT_VE_CALL(StopListen(channel)); }
int _SOFT_VE_SetSendPort(int channel, int port) { PLATFORM_SOFT_VE_CALL(SetSendPort(channel, port)); }
int _SOFT_VE_SetSendIP(int channel, const WCHAR* ip) { PLATFORM_SOFT_VE_CALL(SetSendIP(channel, ip)); }
int _SOFT_VE_SetSendCodec(int channel, const GIPS_CodecInst* codec) {
  PLATFORM_SOFT_VE_CALL(SetSendCodec(channel, codec));
}
int _SOFT_VE_StartSend(int channel) { PLATFORM_SOFT_VE_CALL(StartSend(channel)); }
int _SOFT_VE_StopSend(int channel) { PLATFORM_SOFT_VE_CALL(StopSend(channel)); }
int _SOFT_VE_SetSendTOS(int channel, int tos) { PLATFORM_SOFT_VE_CALL(SetSendTOS(channel, tos)); }
int _SOFT_VE_SetWaveOutVolume(unsigned int volume) { PLATFORM_SOFT_VE_CALL(SetWaveOutVolume(volume)); }
int _SOFT_VE_MuteMic(int mute) { PLATFORM_SOFT_VE_CALL(MuteMic(mute)); }

#undef PLATFORM_SOFT_VE_CALL
