// The voice engine's calls as the client imports them: one engine per process,
// made by _SOFT_VE_Init and released by _SOFT_VE_Terminate, channel 0. Each call
// returns -1 on failure (also before _SOFT_VE_Init) and is safe from any thread;
// their meaning is VoiceEngine's (voice_engine.h). The process engine takes its
// microphone from SOFTPHONE_MIC / SOFTPHONE_AUDIO and plays out through wave-out.
#pragma once

#include <memory>

#include "platform/audio/wave_out.h"
#include "platform/base/types.h"
#include "platform/voice/codec_inst.h"

// 0 when the engine is ready (also when it already was).
int _SOFT_VE_Init();
// Stops every stream and releases the engine; -1 when there was none.
int _SOFT_VE_Terminate();

int _SOFT_VE_SetECStatus(int status);
int _SOFT_VE_SetECType(int type);
int _SOFT_VE_SetNRStatus(int status);
int _SOFT_VE_SetNRPolicy(int policy);
int _SOFT_VE_SetAGCStatus(int status);
int _SOFT_VE_GetECStatus();
int _SOFT_VE_GetECType();
int _SOFT_VE_GetNRStatus();
int _SOFT_VE_GetNRPolicy();
int _SOFT_VE_GetAGCStatus();

int _SOFT_VE_GetNofCodecs();
int _SOFT_VE_GetCodec(int index, GIPS_CodecInst* codec);
int _SOFT_VE_GetVersion(WCHAR* buffer, int length);

int _SOFT_VE_SetRecPort(int channel, int port, const WCHAR* ip);
int _SOFT_VE_StartListen(int channel);
int _SOFT_VE_StartPlayout(int channel);
int _SOFT_VE_GetWaveOutHandle(HWAVEOUT* handle);
int _SOFT_VE_StopPlayout(int channel);
int _SOFT_VE_StopListen(int channel);

int _SOFT_VE_SetSendPort(int channel, int port);
int _SOFT_VE_SetSendIP(int channel, const WCHAR* ip);
int _SOFT_VE_SetSendCodec(int channel, const GIPS_CodecInst* codec);
int _SOFT_VE_StartSend(int channel);
int _SOFT_VE_StopSend(int channel);
int _SOFT_VE_SetSendTOS(int channel, int tos);
int _SOFT_VE_SetWaveOutVolume(unsigned int volume);
int _SOFT_VE_MuteMic(int mute);

namespace platform::voice {
class VoiceEngine;
// The process engine while it exists (tests read its port and statistics).
std::shared_ptr<VoiceEngine> ProcessVoiceEngine();
}  // namespace platform::voice
