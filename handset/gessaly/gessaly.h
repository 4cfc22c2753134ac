// Gessaly, the P6060 handset's device-services library: plain exported functions
// over the handset's drivers and platform services (codec gains and volumes, audio
// route, echo canceller, WiBro radio, camera flash, TV-out, call control, phone
// information, sound effects). Callers load it by name ("Gessaly.dll") and bind its
// exports with GetProcAddress.
//
// Export names: the plain functions are extern "C" and exported under their own
// names. SDKGetRegValue and DexaSetAurelleMode are exported under their C++
// (Itanium) names, which encode their parameter types:
//   _Z14SDKGetRegValuePciP6HKEY__PKDsS3_   int SDKGetRegValue(char*, int, HKEY, LPCWSTR, LPCWSTR)
//   _Z18DexaSetAurelleModeii                int DexaSetAurelleMode(int, int)
// and the inline members of CCallState (platform/devices/call_state.h) are exported
// under their C++ names too (_ZN10CCallState8SetReadyEv and so on).
//
// Results: 1 or 0 for yes/no answers; 0 for success and kDexaFailure in the setters;
// kDexaUnavailable for a value that is not available; kDexaBufferTooSmall for a
// caller's buffer that is too small; kDexaNullArgument for a null argument; the
// sound-effect functions have codes of their own (kAuvix...). Every function runs
// on the caller's thread and answers synchronously; traces go to the debug output.
#pragma once

#include "platform/base/types.h"

#define DEXA_API __attribute__((visibility("default")))

inline constexpr int kDexaUnavailable = 255;
inline constexpr int kDexaFailure = -256;
inline constexpr int kDexaBufferTooSmall = -255;
inline constexpr int kDexaNullArgument = -257;

// Sound-effect results.
inline constexpr int kAuvixRefused = 0;
inline constexpr int kAuvixDone = 1;
inline constexpr int kAuvixNoHeadset = 5;
inline constexpr int kAuvixNotInitialised = 6;
inline constexpr int kAuvixOutOfRange = 7;

extern "C" {

// --- Audio: codec gains, volumes, route, echo canceller ---------------------------
// Each setter reads its codec register, changes its bits and writes it back: 0 when
// written, kDexaFailure when the driver refuses the read (nothing is written then)
// or the write, or a gain is too large.
DEXA_API int DexaSetAudioEarSpkGain(int gain);
DEXA_API int DexaSetAudioEarMicGain(int gain);
DEXA_API int DexaSetAudioBTSpkGain(int gain);
DEXA_API int DexaSetAudioBTMicGain(unsigned gain);  // below 8
DEXA_API int DexaSetAudioMicGain(unsigned gain);    // below 4
// Route 64 sends the call to the loudspeaker, 1 back; 0 when the driver took it,
// kDexaFailure when it refused.
DEXA_API int DexaSetAudioOutputPath(int path);
// The driver writes the current route to *path: 0; kDexaFailure when the driver
// refuses, kDexaNullArgument for a null path.
DEXA_API int DexaGetAudioOutputPath(int* path);
// enable 1 loads (once, into *module) and enables the echo canceller, 0 disables it.
// 0 on success, kDexaFailure otherwise, kDexaNullArgument for a null module.
DEXA_API int DexaSetEchoCanceller(int enable, HMODULE* module);
DEXA_API int DexaSetVoiceVolume(unsigned volume);
// The getters trace their register and answer 1; kDexaFailure when the driver
// refuses the read.
DEXA_API int DexaGetVoiceVolume();
DEXA_API int DexaSetSystemVolume(unsigned volume);
DEXA_API int DexaGetSystemVolume();
DEXA_API int DexaSetYmaVolume(unsigned volume);
DEXA_API int DexaGetYmaVolume();

// --- WiBro radio, camera flash, TV-out --------------------------------------------
DEXA_API int DexaSetCamFlash(int value);
DEXA_API int DexaGetWiBroRSSI();
// 0 off, 1 on without a network, 2 connected and idle, 3 connected and active;
// kDexaFailure when a value cannot be read.
DEXA_API int DexaGetWiBroPowerStatus();
// 1 when the radio already is so or the connection manager took the switch;
// kDexaFailure when the manager could not be started or its window is not there.
DEXA_API int DexaSetWiBroPowerOn();
DEXA_API int DexaSetWiBroPowerOff();
DEXA_API int DexaGetWiBroRSSILevel();
DEXA_API int DexaSetTVRotation(int on, unsigned options);
DEXA_API int DexaGetTVState();

// --- Call control -----------------------------------------------------------------
DEXA_API int DexaGetPhonePowerStatus();  // 1 on, 0 off, 255 no radio device
DEXA_API void DexaSetPhonePowerStatus(int on);
DEXA_API int DexaGetCallStatus();
DEXA_API int DexaMakeCall(const char* number);
DEXA_API int DexaCallEnd();
DEXA_API int DexaCallAccept();
DEXA_API int DexaCallReject();
DEXA_API int DexaSetMuteRing(int mute);

// --- Phone information ------------------------------------------------------------
DEXA_API int DexaGetPhoneParam(int type, void* output);  // output: 4 bytes
DEXA_API int DexaGetPhoneNumber(char* output);           // output: 160 bytes
DEXA_API int DexaGetPhoneRSSILevel(WORD* output);
DEXA_API int DexaGetPhoneRSSIdB(WORD* output);
DEXA_API int DexaGetPhoneModel(void* output);  // output: 32 bytes
DEXA_API int DexaGetTimeZone(DWORD* output);   // output: 7 numbers
DEXA_API int DexaGetWibroOverlayRegion();
// 16 with the device identifier in output (16 bytes); kDexaFailure for a null
// output or when the kernel's control fails (output untouched).
DEXA_API int DexaGetSysID(BYTE* output);
DEXA_API int DexaGetPdaInfo(char* buffer, unsigned size);
DEXA_API int DexaGetSDKVersion(char* output);  // output: 7 bytes
DEXA_API int DexaGetPhoneInfo(char* output, int size);
DEXA_API int DexaGetWiBroInfo(char* output, int size);
DEXA_API int DexaGetUARTsPath();
// Path 1 or 2: the registry writer's result (0 written). Any other path is not
// written and answers kDexaFailure.
DEXA_API int DexaSetUARTsPath(int path);

// --- Sound effects ----------------------------------------------------------------
DEXA_API int DexaInitializeAuvix();
DEXA_API int DexaEnableAuvix(int set);  // 2 default effects, 3 Aurelle
DEXA_API int DexaDisableAuvix(int set);
DEXA_API int DexaSet3DMode(int type, int level);
DEXA_API int DexaSetEQMode(int preset);
DEXA_API int DexaSetEQCustomMode(int band1, int band2, int band3, int band4, int band5, int band6,
                                 int band7, int band8);
DEXA_API int DexaGetAuvixStatus(int* output);

}  // extern "C"

// Exported under their C++ names (see above).
// Reads the text value `value_name` of root\key_path into output as ANSI text with a
// terminator; answers the bytes written without it, kDexaFailure when the key or
// value cannot be read, kDexaBufferTooSmall when it does not fit.
DEXA_API int SDKGetRegValue(char* output, int size, HKEY root, LPCWSTR key_path,
                            LPCWSTR value_name);
// Mode 0 to 9 picks the Aurelle preset; mode 10 sets the woofer level (0 to 12).
DEXA_API int DexaSetAurelleMode(int mode, int level);
