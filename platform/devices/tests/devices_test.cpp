// The simulated handset devices: bounded state files, device and kernel controls,
// the audio driver's private messages, the phone driver block and the phone
// library, and state shared with a second process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/wave_out.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/handles.h"
#include "platform/base/modules.h"
#include "platform/devices/call_state.h"
#include "platform/devices/device_io.h"
#include "platform/devices/device_state.h"
#include "platform/devices/handset_audio.h"
#include "platform/devices/handset_phone.h"
#include "platform/devices/handset_streams.h"
#include "platform/registry/shell_registry.h"
#include "platform/testing/temp_device_root.h"

namespace {

using namespace platform::devices;

class Devices : public ::testing::Test {
 protected:
  // root_ is a member and so exists before SetUp runs; the devices are fitted to the temporary
  // root.
  void SetUp() override { FitP6060StreamDevices(); }

  // Writes a state file past UpdateState and replaces what was there, which lets a test give a
  // file a length that does not match its state.
  static void WriteRaw(const std::string& name, const std::string& bytes) {
    std::ofstream(DeviceStateFolder() + "/" + name, std::ios::binary) << bytes;
  }

  static HANDLE Open(const char16_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  }

  platform::testing::TempDeviceRoot root_;
};

// The caller's size rules, not the file's: a missing or short file is filled up with zeros and a
// long one is cut.
TEST_F(Devices, StateFilesReadBoundedWhateverTheirLength) {
  EXPECT_EQ(ReadState("thing", 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  WriteRaw("thing", "\x01\x02");
  EXPECT_EQ(ReadState("thing", 4), (std::vector<uint8_t>{1, 2, 0, 0}));
  WriteRaw("thing", "\x01\x02\x03\x04\x05\x06");
  EXPECT_EQ(ReadState("thing", 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  ASSERT_TRUE(UpdateState("thing", 4, [](std::vector<uint8_t>& bytes) { PutU32(bytes, 0, 7); }));
  EXPECT_EQ(GetU32(ReadState("thing", 4), 0), 7u);
  // Two bytes are too few for a 32-bit field, so the answer is 0 although the first byte holds 7.
  EXPECT_EQ(GetU32(ReadState("thing", 2), 0), 0u);  // a field past the state reads 0
}

TEST_F(Devices, ControlLogKeepsWholeRecordsAndStartsAfreshWhenFull) {
  // The log of "X1:" is the file X1_.log, with the colon replaced; the cut record below is
  // appended to it by that name.
  LogControl(u"X1:", 5, 6);
  EXPECT_EQ(ControlLog(u"X1:"), (std::vector<ControlRecord>{{5, 6}}));
  // A cut record at the end is not read.
  {
    std::ofstream log(DeviceStateFolder() + "/X1_.log", std::ios::binary | std::ios::app);
    log << "\x09\x09\x09";
  }
  EXPECT_EQ(ControlLog(u"X1:").size(), 1u);
  ClearControlLog(u"X1:");
  // Fills the log exactly to its limit. The next control does not push out the oldest record: it
  // drops them all and starts the log again with itself.
  for (size_t i = 0; i < kMaxLoggedControls; ++i) LogControl(u"X1:", 1, 0);
  EXPECT_EQ(ControlLog(u"X1:").size(), kMaxLoggedControls);
  LogControl(u"X1:", 2, 3);
  EXPECT_EQ(ControlLog(u"X1:"), (std::vector<ControlRecord>{{2, 3}}));
}

TEST_F(Devices, StreamDevicesExistOnlyOnceFitted) {
  // The second root takes over from the fixture's, so the devices fitted in SetUp do not show
  // here.
  platform::testing::TempDeviceRoot other_handset;
  for (const char16_t* name : {kPhoneRadioDevice, kCameraFlashDevice, kTvOutDevice}) {
    EXPECT_EQ(Open(name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  }
  // Fitting one device is enough to open it, with no new registration.
  SetDevicePresent(kTvOutDevice, true);
  HANDLE tv = Open(kTvOutDevice);
  EXPECT_NE(tv, INVALID_HANDLE_VALUE);
  CloseHandle(tv);
}

TEST_F(Devices, DeviceControlsNeedAStreamDevice) {
  DWORD returned = 5;
  EXPECT_FALSE(DeviceIoControl(nullptr, 1, nullptr, 0, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // An open file is a valid handle but not a stream device, so it is refused with the same error
  // as a null handle.
  HANDLE file = CreateFileW(u"\\plain.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeviceIoControl(file, 1, nullptr, 0, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(file);

  HANDLE flash = Open(kCameraFlashDevice);
  ASSERT_NE(flash, INVALID_HANDLE_VALUE);
  DWORD value = 9;
  // Two bytes are short of the 4-byte value the flash needs.
  EXPECT_FALSE(DeviceIoControl(flash, kFlashControl, &value, 2, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The size is right here, so the refusal can come only from the unknown code.
  EXPECT_FALSE(DeviceIoControl(flash, 0x1234, &value, 4, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_TRUE(DeviceIoControl(flash, kFlashControl, &value, 4, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(CameraFlashValue(), 9u);
  EXPECT_TRUE(CloseHandle(flash));

  SetDevicePresent(kCameraFlashDevice, false);
  EXPECT_EQ(Open(kCameraFlashDevice), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Devices, PhoneRadioControlsCheckTheirBuffers) {
  HANDLE radio = Open(kPhoneRadioDevice);
  ASSERT_NE(radio, INVALID_HANDLE_VALUE);
  BYTE one = 1;
  // A mark that is neither on (1) nor off (0), so the check after the refused calls shows that the
  // buffer was not written.
  DWORD power = 7;
  DWORD returned = 0;
  // With no input at all the control fails before the output is looked at, although the 4-byte
  // output is large enough.
  EXPECT_FALSE(DeviceIoControl(radio, kRadioGetPower, nullptr, 0, &power, 4, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(DeviceIoControl(radio, kRadioGetPower, &one, 1, &power, 2, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(power, 7u);
  EXPECT_TRUE(DeviceIoControl(radio, kRadioOn, &one, 1, &power, 4, &returned, nullptr));
  EXPECT_TRUE(DeviceIoControl(radio, kRadioGetPower, &one, 1, &power, 4, &returned, nullptr));
  EXPECT_EQ(power, 1u);
  EXPECT_EQ(returned, 4u);
  EXPECT_FALSE(DeviceIoControl(radio, 0x77, &one, 1, &power, 4, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  CloseHandle(radio);
}

TEST_F(Devices, KernelControlAnswersTheDeviceIdentifier) {
  uint8_t id[16];
  DWORD returned = 0;
  // One byte short of the 16-byte identifier.
  EXPECT_FALSE(KernelIoControl(kIoctlGetDeviceId, nullptr, 0, id, 15, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_FALSE(KernelIoControl(0x01010000, nullptr, 0, id, 16, &returned));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);

  // Without a device of its own the handset takes the host's machine id.
  std::ifstream machine("/etc/machine-id");
  std::string hex;
  // A host without a usable machine id skips this part. The id is 32 hex digits, two for each
  // byte, so byte 15 comes from digits 30 and 31.
  if (std::getline(machine, hex) && hex.size() >= 32) {
    ASSERT_TRUE(KernelIoControl(kIoctlGetDeviceId, nullptr, 0, id, 16, &returned));
    EXPECT_EQ(returned, 16u);
    EXPECT_EQ(id[0], std::stoi(hex.substr(0, 2), nullptr, 16));
    EXPECT_EQ(id[15], std::stoi(hex.substr(30, 2), nullptr, 16));
  }
  // Every byte differs, so a shifted, reversed or shortened copy would fail the comparison.
  const uint8_t kId[16] = {0xA0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xAF};
  SetDeviceIdForTesting(kId);
  ASSERT_TRUE(KernelIoControl(kIoctlGetDeviceId, nullptr, 0, id, 16, &returned));
  EXPECT_EQ(std::memcmp(id, kId, 16), 0);
}

TEST_F(Devices, AudioDriverRefusesBadRegistersAndNullAddresses) {
  platform::audio::ClearDriverMessages();
  // A mark to show that the refused read leaves the caller's variable alone.
  WORD value = 0x5555;
  // 0x80 is refused for reading and writing, while 0x7E just below it works both ways.
  EXPECT_EQ(waveOutMessage(nullptr, kCodecRead, 0x80, reinterpret_cast<DWORD_PTR>(&value)),
            MMSYSERR_INVALPARAM);
  EXPECT_EQ(value, 0x5555);
  EXPECT_EQ(waveOutMessage(nullptr, kCodecRead, 4, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutMessage(nullptr, kCodecWrite, 0x80, 1), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutMessage(nullptr, kCodecWrite, 0x7E, 0x1234), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutMessage(nullptr, kCodecRead, 0x7E, reinterpret_cast<DWORD_PTR>(&value)),
            MMSYSERR_NOERROR);
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(waveOutMessage(nullptr, kRouteGet, 0, 1), MMSYSERR_INVALPARAM);
  // Each effect is sent with a null address as its second parameter, which must be refused and not
  // followed.
  for (UINT effect : {kEffectEqualizer, kEffect3D, kEffectTheater}) {
    EXPECT_EQ(waveOutMessage(nullptr, effect, 1, 0), MMSYSERR_INVALPARAM) << effect;
  }
  // Messages of other handsets are recorded and answered 0 as before.
  EXPECT_EQ(waveOutMessage(nullptr, 1060, 1, 0), MMSYSERR_NOERROR);
  // Five codec messages, one route query, three effects and message 1060 make ten, so refused
  // messages are recorded too.
  EXPECT_EQ(platform::audio::DriverMessages().size(), 10u);
  EXPECT_EQ(platform::audio::DriverMessages().back().message, 1060u);
}

TEST_F(Devices, DriverBlockViewsSeeTheBlockAndAreReleasedOnce) {
  WriteDriverBlockU32(kBlockCallStatus, 4);
  auto* view = static_cast<uint8_t*>(DexaGetDriverGlobal(0));
  ASSERT_NE(view, nullptr);
  // The status is little-endian, so a small value shows whole in its first byte.
  EXPECT_EQ(view[kBlockCallStatus], 4);
  WriteDriverBlockU32(kBlockCallStatus, 2);  // a later write shows in the view
  EXPECT_EQ(view[kBlockCallStatus], 2);
  EXPECT_EQ(OpenDriverViewCount(), 1u);
  // A release needs the exact address and a size of 0. Both refused calls must leave the view
  // mapped, or the proper release after them would fail.
  EXPECT_FALSE(VirtualFree(view + 8, 0, MEM_RELEASE));
  EXPECT_FALSE(VirtualFree(view, 4096, MEM_RELEASE));
  EXPECT_TRUE(VirtualFree(view, 0, MEM_RELEASE));
  // The view is no longer known after its release, so a second one is refused and the count stays
  // at 0.
  EXPECT_FALSE(VirtualFree(view, 0, MEM_RELEASE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(OpenDriverViewCount(), 0u);

  CCallState state;
  // Set answers 1 when the status reached the block; talking is stored there as 3.
  EXPECT_EQ(state.Set(CCallState::kTalking), 1);
  EXPECT_EQ(ReadDriverBlockU32(kBlockCallStatus), 3u);
  SetDevicePresent(kPhoneDriver, false);
  EXPECT_EQ(DexaGetDriverGlobal(0), nullptr);
  // With the driver taken out Set answers 0 and writes nothing. The block can still be read
  // directly, and it keeps the 3 from before.
  EXPECT_EQ(state.Set(CCallState::kReady), 0);
  EXPECT_EQ(ReadDriverBlockU32(kBlockCallStatus), 3u);
}

TEST_F(Devices, PhoneLibraryPlacesCallsByOrdinal) {
  HMODULE phone = LoadLibraryW(u"phone.dll");
  ASSERT_NE(phone, nullptr);
  // The ordinal 5 travels as the pointer value itself, the usual way to ask for an export by
  // number instead of by name.
  auto make_call = reinterpret_cast<LONG (*)(PHONEMAKECALLINFO*)>(
      GetProcAddressW(phone, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(5))));
  // Asserted and not just expected, because calling a null or wrong pointer below would bring down
  // the test program.
  ASSERT_EQ(make_call, &PhoneMakeCall);
  PHONEMAKECALLINFO info{};
  info.cbSize = sizeof(info);
  info.pszDestAddress = u"1234";
  EXPECT_EQ(make_call(nullptr), E_INVALIDARG);
  // Eight bytes cover only cbSize and dwFlags (4 + 4), so the destination lies outside the stated
  // record although the pointer is set.
  info.cbSize = 8;
  EXPECT_EQ(make_call(&info), E_INVALIDARG);
  info.cbSize = sizeof(info);
  info.pszDestAddress = u"";
  EXPECT_EQ(make_call(&info), E_INVALIDARG);
  info.pszDestAddress = u"1234";
  EXPECT_EQ(make_call(&info), 0);
  info.pszDestAddress = u"*99#";
  EXPECT_EQ(make_call(&info), 0);
  // The refused calls left no entry; the two placed ones stand in the order they were made.
  EXPECT_EQ(PlacedCalls(), (std::vector<std::u16string>{u"1234", u"*99#"}));
  // Placing a call depends on the radio being fitted, so the same record that worked before now
  // fails.
  SetDevicePresent(kPhoneRadioDevice, false);
  EXPECT_EQ(make_call(&info), E_FAIL);
  FreeLibrary(phone);
}

TEST_F(Devices, ASecondProcessSeesTheSameHardware) {
  // Set before the fork, so the child can check that it sees the parent's value.
  SetCodecRegister(0x10, 0x1111);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child changes the codec and the radio through the driver interfaces.
    bool ok = CodecRegister(0x10) == 0x1111;
    ok = ok && waveOutMessage(nullptr, kCodecWrite, 0x10, 0x2101) == MMSYSERR_NOERROR;
    SetPhoneRadioPower(true);
    // Leaves without running destructors or exit handlers, so the child does not go through the
    // parent's test teardown. The exit code carries its result back, as the child's own checks
    // would not reach the parent's report.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  // The parent must wait here: only after the child has ended are both of its changes sure to be
  // made.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child's writes come back through the shared device state; a fork does not share ordinary
  // memory changes.
  EXPECT_EQ(CodecRegister(0x10), 0x2101);
  EXPECT_TRUE(PhoneRadioPower());
}

}  // namespace
