// Gessaly's exports as the callers bind them, and its codec, route and echo-canceller
// functions against the simulated audio driver.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "handset/gessaly/tests/gessaly_fixture.h"
#include "platform/base/device_root.h"
#include "platform/devices/device_state.h"
#include "platform/devices/handset_audio.h"
#include "platform/devices/handset_phone.h"
#include "platform/audio/wave_out.h"
#include "platform/testing/elf_exports.h"

namespace gessaly_test {
namespace {

using platform::devices::CodecRegister;
using platform::devices::SetCodecRegister;

// Checks the exports from two sides: each name must bind through GetProcAddress in the loaded
// module, and the export table of the library file must hold exactly the same names. The first
// catches a missing export, the second also an extra one.
TEST_F(GessalyTest, EveryExportIsFoundByName) {
  // A new export has to be added here and to the count below: 51 plain names and 10 C++ names make
  // the 61.
  const char* const kNames[] = {
      // Bound by the softphone, in its order.
      "DexaGetWiBroPowerStatus", "DexaGetWiBroRSSILevel", "DexaSetAudioBTSpkGain",
      "DexaSetAudioBTMicGain", "DexaSetAudioMicGain", "DexaSetAudioOutputPath",
      "DexaGetAudioOutputPath", "DexaSetVoiceVolume", "DexaSetSystemVolume", "DexaGetVoiceVolume",
      "DexaGetSystemVolume",
      // The rest.
      "DexaSetAudioEarSpkGain", "DexaSetAudioEarMicGain", "DexaSetEchoCanceller",
      "DexaSetYmaVolume", "DexaGetYmaVolume", "DexaSetCamFlash",
      "DexaGetWiBroRSSI", "DexaSetWiBroPowerOn", "DexaSetWiBroPowerOff", "DexaSetTVRotation",
      "DexaGetTVState", "DexaGetPhonePowerStatus", "DexaSetPhonePowerStatus", "DexaGetCallStatus",
      "DexaMakeCall", "DexaCallEnd", "DexaCallAccept", "DexaCallReject", "DexaSetMuteRing",
      "DexaGetPhoneParam", "DexaGetPhoneNumber", "DexaGetPhoneRSSILevel", "DexaGetPhoneRSSIdB",
      "DexaGetPhoneModel", "DexaGetTimeZone", "DexaGetWibroOverlayRegion", "DexaGetSysID",
      "DexaGetPdaInfo", "DexaGetSDKVersion", "DexaGetPhoneInfo", "DexaGetWiBroInfo",
      "DexaGetUARTsPath", "DexaSetUARTsPath", "DexaInitializeAuvix", "DexaEnableAuvix",
      "DexaDisableAuvix", "DexaSet3DMode", "DexaSetEQMode", "DexaSetEQCustomMode",
      "DexaGetAuvixStatus",
      // Under their C++ names.
      "_Z14SDKGetRegValuePciP6HKEY__PKDsS3_", "_Z18DexaSetAurelleModeii",
      "_ZN10CCallState8SetReadyEv", "_ZN10CCallState10SetRingingEv",
      "_ZN10CCallState10SetTalkingEv", "_ZN10CCallState13SetConnectingEv",
      "_ZN10CCallState14SetCallWaitingEv", "_ZN10CCallState13SetAutoanswerEv",
      "_ZN10CCallState10SetUnknownEv", "_ZN10CCallStateaSERKS_"};
  for (const char* name : kNames) {
    EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
  }
  // Its own helpers stay inside.
  EXPECT_EQ(GetProcAddress(module_, "_ZN7gessaly11RegGetDwordEP6HKEY__PKDsS3_Pj"), nullptr);
  // The module's whole export list is these 61 names and nothing else (no inline
  // or template symbol of the standard library beside them).
  std::vector<std::string> expected(std::begin(kNames), std::end(kNames));
  // The final comparison goes element by element, so it depends on both lists being in sorted
  // order.
  std::sort(expected.begin(), expected.end());
  // In a sorted list equal names are neighbours, so this finds a name entered twice, which would
  // otherwise let the count of 61 hide a missing one.
  EXPECT_EQ(std::adjacent_find(expected.begin(), expected.end()), expected.end());
  EXPECT_EQ(expected.size(), 61u);
  const std::optional<std::vector<std::string>> exports =
      platform::testing::DynamicExports(platform::ProgramFolder() + "/Gessaly.so");
  // Must stop the test here, because the next line dereferences the optional.
  ASSERT_TRUE(exports.has_value());
  EXPECT_EQ(*exports, expected);
}

using IntSetter = int (*)(int);
using UnsignedSetter = int (*)(unsigned);

// One call of a setter: the register is preset to before, the setter runs with argument, then the
// answer and the register are compared with result and after.
struct SetterCase {
  const char* name;
  // Selects the function type used for the call. Calling through a pointer of the wrong type is
  // undefined, so this must match the exported declaration.
  bool unsigned_argument;
  // Kept unsigned for both kinds of setter; the signed ones get it through a cast to int.
  unsigned argument;
  UINT reg;
  WORD before;
  WORD after;
  int result;
};

// Shows that a setter replaces its own field and keeps the neighbouring bits. For the ear speaker,
// 0xFFFF loses 0x3F in both bytes, leaving 0xC0C0, and gains 0x1F1F, which gives 0xDFDF.
TEST_F(GessalyTest, SettersChangeTheirRegisterBits) {
  // Starting from set bits shows that the field is cleared first, and starting from zeros shows
  // the bits added. A Bluetooth microphone gain of 1 lands at bit 12, so 0xF0FF becomes 0x90FF. A
  // system volume of 40 is cut to five bits, 40 & 0x1F = 8, and goes into both bytes. The rows
  // that expect -256 have a gain just past its limit and an unchanged register.
  const SetterCase kCases[] = {
      {"DexaSetAudioEarSpkGain", false, 0x1F1F, 0x04, 0xFFFF, 0xDFDF, 0},
      {"DexaSetAudioEarSpkGain", false, 0x0101, 0x04, 0x3F3F, 0x0101, 0},
      {"DexaSetAudioEarMicGain", false, 0x0A00, 0x0E, 0xFFFF, 0xEAFF, 0},
      {"DexaSetAudioEarMicGain", false, 0x0A00, 0x0E, 0x1F12, 0x0A12, 0},
      {"DexaSetAudioBTSpkGain", false, 0x0203, 0x12, 0xC0C0, 0xC2C3, 0},
      {"DexaSetAudioBTMicGain", true, 7, 0x18, 0x0000, 0x7000, 0},
      {"DexaSetAudioBTMicGain", true, 1, 0x18, 0xF0FF, 0x90FF, 0},
      {"DexaSetAudioBTMicGain", true, 8, 0x18, 0x1234, 0x1234, -256},
      {"DexaSetAudioMicGain", true, 3, 0x22, 0x0000, 0x0C00, 0},
      {"DexaSetAudioMicGain", true, 4, 0x22, 0x0000, 0x0000, -256},
      {"DexaSetVoiceVolume", true, 0x25, 0x08, 0xFFFF, 0xE5FF, 0},
      {"DexaSetVoiceVolume", true, 0x25, 0x08, 0x0000, 0x0500, 0},
      {"DexaSetSystemVolume", true, 40, 0x0C, 0xFFFF, 0xE8E8, 0},
      {"DexaSetSystemVolume", true, 40, 0x0C, 0x0000, 0x0808, 0},
      {"DexaSetYmaVolume", true, 31, 0x0A, 0x1212, 0x1F1F, 0},
  };
  for (const SetterCase& row : kCases) {
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.argument));
    SetCodecRegister(row.reg, row.before);
    int result = row.unsigned_argument ? Bind<UnsignedSetter>(row.name)(row.argument)
                                       : Bind<IntSetter>(row.name)(static_cast<int>(row.argument));
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(CodecRegister(row.reg), row.after);
  }
}

// Pins down the uneven rule for writes: one particular driver answer is a failure, while a general
// error is still reported as success.
TEST_F(GessalyTest, OnlyANotSupportedAnswerRefusesAWrite) {
  auto set_volume = Bind<UnsignedSetter>("DexaSetSystemVolume");
  auto set_ear = Bind<IntSetter>("DexaSetAudioEarSpkGain");
  auto set_mic = Bind<UnsignedSetter>("DexaSetAudioMicGain");
  platform::devices::SetCodecWriteAnswer(MMSYSERR_NOTSUPPORTED);
  // These arguments are all within range, so -256 can come only from the driver's answer.
  EXPECT_EQ(set_volume(3), -256);
  EXPECT_EQ(set_ear(1), -256);
  EXPECT_EQ(set_mic(1), -256);
  EXPECT_EQ(CodecRegister(0x0C), 0);
  // Another error answer counts as done.
  platform::devices::SetCodecWriteAnswer(MMSYSERR_ERROR);
  EXPECT_EQ(set_volume(3), 0);
  EXPECT_EQ(set_ear(1), 0);
}

// A refused read leaves the kept fields unknown: nothing is written and every
// setter and getter reports the failure.
TEST_F(GessalyTest, RefusedRegisterReadWritesNothing) {
  // Here after equals before in each row, and the arguments are ones the setters accept, so the
  // refused read is the sole cause of the failure.
  const SetterCase kCases[] = {
      {"DexaSetAudioEarSpkGain", false, 0x0101, 0x04, 0x3F3F, 0x3F3F, -256},
      {"DexaSetAudioEarMicGain", false, 0x0A00, 0x0E, 0x1F12, 0x1F12, -256},
      {"DexaSetAudioBTSpkGain", false, 0x0203, 0x12, 0xC0C0, 0xC0C0, -256},
      {"DexaSetAudioBTMicGain", true, 1, 0x18, 0xF0FF, 0xF0FF, -256},
      {"DexaSetAudioMicGain", true, 3, 0x22, 0x1234, 0x1234, -256},
      {"DexaSetVoiceVolume", true, 0x25, 0x08, 0xFFFF, 0xFFFF, -256},
      {"DexaSetSystemVolume", true, 40, 0x0C, 0xFFFF, 0xFFFF, -256},
      {"DexaSetYmaVolume", true, 31, 0x0A, 0x1212, 0x1212, -256},
  };
  // Reads are stricter than writes: whatever the driver answers other than success must refuse, so
  // several different errors are tried.
  for (const MMRESULT refusal : {MMSYSERR_ERROR, MMSYSERR_NOTSUPPORTED, MMSYSERR_INVALPARAM}) {
    platform::devices::SetCodecReadAnswer(refusal);
    for (const SetterCase& row : kCases) {
      SCOPED_TRACE(std::string(row.name) + " refused with " + std::to_string(refusal));
      SetCodecRegister(row.reg, row.before);
      // Drops the messages of earlier calls, so the scan below sees only what this setter sent.
      platform::audio::ClearDriverMessages();
      int result = row.unsigned_argument
                       ? Bind<UnsignedSetter>(row.name)(row.argument)
                       : Bind<IntSetter>(row.name)(static_cast<int>(row.argument));
      EXPECT_EQ(result, row.result);
      EXPECT_EQ(CodecRegister(row.reg), row.after);
      // An unchanged register alone would not reveal a write of the same value, so the driver's
      // messages are searched for a write as well.
      for (const platform::audio::DriverMessage& message : platform::audio::DriverMessages()) {
        EXPECT_NE(message.message, platform::devices::kCodecWrite);
      }
    }
    ClearTraces();
    EXPECT_EQ(Bind<int (*)()>("DexaGetVoiceVolume")(), -256);
    EXPECT_EQ(Bind<int (*)()>("DexaGetSystemVolume")(), -256);
    EXPECT_EQ(Bind<int (*)()>("DexaGetYmaVolume")(), -256);
    // The getters trace a value only after a successful read, so a refused one must leave no line
    // starting with their names.
    EXPECT_FALSE(TracedPrefix("DexaGet"));
  }
  // Reads taken again: the setters work as before.
  platform::devices::SetCodecReadAnswer(MMSYSERR_NOERROR);
  // Proves that the refusals left nothing behind: the same call as in the table of accepted values
  // gives the same 0xE8E8 again.
  SetCodecRegister(0x0C, 0xFFFF);
  EXPECT_EQ(Bind<UnsignedSetter>("DexaSetSystemVolume")(40), 0);
  EXPECT_EQ(CodecRegister(0x0C), 0xE8E8);
}

// The getters answer 1 for success, not the volume; the value itself can be seen only in the
// trace, which is why the lines are compared.
TEST_F(GessalyTest, VolumeGettersTraceTheirBitsAndAnswerOne) {
  SetCodecRegister(0x08, 0xFFFF);
  SetCodecRegister(0x0C, 0x0F0F);
  SetCodecRegister(0x0A, 0x0033);
  EXPECT_EQ(Bind<int (*)()>("DexaGetVoiceVolume")(), 1);
  EXPECT_EQ(Bind<int (*)()>("DexaGetSystemVolume")(), 1);
  EXPECT_EQ(Bind<int (*)()>("DexaGetYmaVolume")(), 1);
  // The traced numbers are masked register bits: 0xFFFF in register 0x08 shows as 0x3f, six bits,
  // and 0x0033 in register 0x0A as 0x33 & 0x1F = 0x13.
  EXPECT_TRUE(Traced("DexaGetYmaVolume :ReadAc97Reg is 0x3f ! \r\n"));
  EXPECT_TRUE(Traced("DexaGetSystemVolume : ReadAc97Reg is 0xf ! \r\n"));
  EXPECT_TRUE(Traced("DexaGetYmaVolume : ReadAc97Reg is 0x13 ! \r\n"));
}

// Sends a route and reads it back twice, once from the simulated driver's state and once through
// the getter, so the setter and the getter are checked independently of each other.
TEST_F(GessalyTest, OutputPathGoesToTheDriverAndComesBack) {
  auto set_path = Bind<int (*)(int)>("DexaSetAudioOutputPath");
  auto get_path = Bind<int (*)(int*)>("DexaGetAudioOutputPath");
  EXPECT_EQ(set_path(64), 0);
  EXPECT_EQ(platform::devices::AudioRoute(), 64u);
  int path = 0;
  EXPECT_EQ(get_path(&path), 0);
  EXPECT_EQ(path, 64);
  EXPECT_EQ(set_path(1), 0);
  EXPECT_EQ(platform::devices::AudioRoute(), 1u);
  EXPECT_EQ(get_path(nullptr), -257);
}

TEST_F(GessalyTest, RefusedRouteMessagesAreReportedAsFailures) {
  auto set_path = Bind<int (*)(int)>("DexaSetAudioOutputPath");
  auto get_path = Bind<int (*)(int*)>("DexaGetAudioOutputPath");
  // Sets a known route first, so that a refused change to 64 can be told from one that was taken.
  EXPECT_EQ(set_path(1), 0);
  platform::devices::SetRouteAnswer(MMSYSERR_ERROR);
  EXPECT_EQ(set_path(64), -256);
  EXPECT_EQ(platform::devices::AudioRoute(), 1u);
  // 77 is not a route used here, so finding it afterwards shows that a refused query leaves the
  // caller's variable alone.
  int path = 77;
  EXPECT_EQ(get_path(&path), -256);
  EXPECT_EQ(path, 77);
  platform::devices::SetRouteAnswer(MMSYSERR_NOERROR);
  // With the driver accepting again, the getter reports 1, the route from before the refused
  // change.
  EXPECT_EQ(get_path(&path), 0);
  EXPECT_EQ(path, 1);
}

// Follows one module handle through its life: refused arguments, the first load, a repeated enable
// and a disable. The handle belongs to the caller, who passes the same variable each time.
TEST_F(GessalyTest, EchoCancellerLoadsOnceAndSwitches) {
  auto echo = Bind<int (*)(int, HMODULE*)>("DexaSetEchoCanceller");
  HMODULE canceller = nullptr;
  EXPECT_EQ(echo(2, &canceller), -256);
  EXPECT_TRUE(Traced("[SDK] DexaSetEchoCanceller() - bEnable is NULL \r\n"));
  // Disabling fails while the handle is still null, because nothing has been loaded that could be
  // switched off.
  EXPECT_EQ(echo(0, &canceller), -256);
  EXPECT_EQ(echo(1, nullptr), -257);

  EXPECT_EQ(echo(1, &canceller), 0);
  ASSERT_NE(canceller, nullptr);
  EXPECT_TRUE(platform::devices::EchoState().enabled);
  HMODULE first = canceller;
  // Enabling again with a filled handle must reuse it; a different handle would mean a second
  // load.
  EXPECT_EQ(echo(1, &canceller), 0);
  EXPECT_EQ(canceller, first);

  EXPECT_EQ(echo(0, &canceller), 0);
  EXPECT_FALSE(platform::devices::EchoState().enabled);
  EXPECT_FALSE(platform::devices::EchoState().initialised);
  EXPECT_EQ(canceller, first);  // stays loaded for the process
  // Disabling does not unload the module, so the test gives up the reference itself.
  FreeLibrary(canceller);
}

TEST_F(GessalyTest, EchoCancellerFailuresAreTraced) {
  auto echo = Bind<int (*)(int, HMODULE*)>("DexaSetEchoCanceller");
  // With the device absent the enable call gets as far as initialising and fails there, as the
  // trace shows.
  platform::devices::SetDevicePresent(platform::devices::kEchoCanceller, false);
  HMODULE canceller = nullptr;
  EXPECT_EQ(echo(1, &canceller), -256);
  EXPECT_TRUE(TracedPrefix("[SDK] DexaSetEchoCanceller() - Echo Initialize failed "));
  // The module may have been loaded before initialisation failed, so it is released before its
  // file is replaced.
  if (canceller != nullptr) FreeLibrary(canceller);

  // A module file that cannot be loaded.
  std::string file = platform::DeviceRoot() + "/Windows/Ombrisk.so";
  // Truncating replaces whatever stood at this path, so the loader meets 13 bytes of plain text
  // instead of a library.
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "not a library", 13), 13);
  close(fd);
  // A null handle forces the next call to load the module again rather than reuse the earlier one.
  canceller = nullptr;
  ClearTraces();
  EXPECT_EQ(echo(1, &canceller), -256);
  EXPECT_EQ(canceller, nullptr);
  // The load trace, in place of the initialisation one, shows that the call stopped at the file
  // and never got to the device.
  EXPECT_TRUE(TracedPrefix("[SDK] DexaSetEchoCanceller() - Echo Device load failed "));
}

// Each step of the canceller failing on its own: the step's trace and -256, the
// canceller left as the steps before it made it.
TEST_F(GessalyTest, EchoCancellerStepFailuresEachAnswerFailure) {
  using platform::devices::EchoStep;
  using platform::devices::FailEchoStep;
  auto echo = Bind<int (*)(int, HMODULE*)>("DexaSetEchoCanceller");
  // Shared by the rows and null only until the first of them has loaded the module. That is why
  // the first row's preparing disable is expected to answer -256 and the later preparations 0.
  HMODULE canceller = nullptr;
  struct Row {
    EchoStep step;
    int enable;
    const char* trace;
    // The two flags tell how far the call got. A failed enable leaves the canceller initialised
    // but off, a failed disable leaves both set, and a failed shutdown leaves it off but still
    // initialised.
    bool initialised_after;
    bool enabled_after;
  };
  const Row rows[] = {
      {EchoStep::kInit, 1, "[SDK] DexaSetEchoCanceller() - Echo Initialize failed 31 \r\n", false,
       false},
      {EchoStep::kEnable, 1, "[SDK] DexaSetEchoCanceller() - Echo IOCTL_ECHO_ENABLE failed 31 \r\n",
       true, false},
      {EchoStep::kDisable, 0,
       "[SDK] DexaSetEchoCanceller() - Echo IOCTL_ECHO_DISABLE failed 31 \r\n", true, true},
      {EchoStep::kShutDown, 0, "[SDK] DexaSetEchoCanceller() - Echo disable failed 31 \r\n", true,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.trace);
    // Start from the state the step meets: off for enabling, on for disabling.
    ASSERT_EQ(echo(row.enable == 1 ? 0 : 1, &canceller), canceller == nullptr ? -256 : 0);
    if (row.enable == 0) {
      ASSERT_TRUE(platform::devices::EchoState().enabled);
    }
    // Armed only after the starting state is reached, so the preparing call is not hit by the
    // failure.
    FailEchoStep(row.step, true);
    ClearTraces();
    EXPECT_EQ(echo(row.enable, &canceller), -256);
    EXPECT_TRUE(Traced(row.trace));
    EXPECT_EQ(platform::devices::EchoState().initialised, row.initialised_after);
    EXPECT_EQ(platform::devices::EchoState().enabled, row.enabled_after);
    // With the failure lifted, the same call has to succeed from the half-finished state, so one
    // failed step does not block a retry. It also leaves the loaded module for the next row.
    FailEchoStep(row.step, false);
    EXPECT_EQ(echo(row.enable, &canceller), 0);
    EXPECT_NE(canceller, nullptr);
  }
  if (canceller != nullptr) FreeLibrary(canceller);
}

}  // namespace
}  // namespace gessaly_test
