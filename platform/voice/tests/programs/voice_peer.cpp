// Test helper program: a second process with the process voice engine in a call.
// Usage: platform_voice_peer <far port> <codec name> <loopback address>: it binds
// the address and calls the far port there. Audio comes from the
// environment (SOFTPHONE_AUDIO, SOFTPHONE_MIC, SOFTPHONE_AUDIO_RECORD_DIR). Prints
// its receive port, then runs the call until its standard input closes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/voice/soft_ve.h"
#include "platform/voice/voice_engine.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::u16string address(argv[3], argv[3] + std::strlen(argv[3]));
  if (_SOFT_VE_Init() != 0) return 3;
  GIPS_CodecInst codec{};
  for (int i = 0; i < _SOFT_VE_GetNofCodecs(); ++i) {
    GIPS_CodecInst entry{};
    _SOFT_VE_GetCodec(i, &entry);
    bool same = true;
    for (size_t k = 0; k <= std::strlen(argv[2]); ++k) same &= entry.plname[k] == static_cast<WCHAR>(argv[2][k]);
    if (same) codec = entry;
  }
  if (_SOFT_VE_SetRecPort(0, 0, address.c_str()) != 0 || _SOFT_VE_StartListen(0) != 0 ||
      _SOFT_VE_StartPlayout(0) != 0 || _SOFT_VE_SetSendPort(0, std::atoi(argv[1])) != 0 ||
      _SOFT_VE_SetSendIP(0, address.c_str()) != 0 || _SOFT_VE_SetSendCodec(0, &codec) != 0 ||
      _SOFT_VE_StartSend(0) != 0) {
    return 4;
  }
  std::printf("%d\n", platform::voice::ProcessVoiceEngine()->LocalPort());
  std::fflush(stdout);
  char buffer[64];
  while (::read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) {
  }
  _SOFT_VE_StopSend(0);
  _SOFT_VE_StopPlayout(0);
  _SOFT_VE_StopListen(0);
  return _SOFT_VE_Terminate() == 0 ? 0 : 5;
}
