// Phone information: the phone driver's parameters and model, the subscriber's
// number, the cellular signal, the network time, the WiBro overlay region, the
// device identifier, the handset's version file, the library's version, version
// texts from the registry and the serial-port routing.
#include <cstring>
#include <string>

#include "handset/gessaly/dexa_lib.h"
#include "handset/gessaly/gessaly.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/handles.h"
#include "platform/base/time.h"
#include "platform/devices/device_io.h"
#include "platform/devices/handset_phone.h"
#include "platform/devices/handset_streams.h"
#include "platform/registry/registry.h"
#include "platform/registry/shell_registry.h"

namespace gessaly {
namespace {

using platform::devices::kRadioPublishRssiDb;
// IOCTL_RCD_GET_TIME_REQUEST.
constexpr DWORD kIoctlRcdGetTimeRequest = platform::devices::kRadioTimeRequest;

constexpr size_t kModelOffset = platform::devices::kBlockModel;
constexpr size_t kModelSize = platform::devices::kBlockModelSize;

constexpr int kNumberChars = 80;     // the number's wide buffer, terminator included
// The largest conversion is 79 characters of two bytes plus the terminator, 159 bytes, so it fits
// these 160.
constexpr int kNumberBytes = 160;    // the caller's output
// A registry text above this many bytes makes the query fail, so SDKGetRegValue answers
// kDexaFailure for it, whatever the size of the caller's buffer.
constexpr DWORD kRegTextBytes = 80;  // 40 wide characters
// With kTimePollMs this bounds the wait in DexaGetTimeZone: 200 sleeps of 50 ms are about 10
// seconds.
constexpr int kTimePolls = 200;
constexpr DWORD kTimePollMs = 50;

const char16_t kSdkVersion[] = u"0.9.26";

// The field of each phone parameter type: offset and width in bytes.
struct ParamField {
  size_t offset;
  // At most 4, because DexaGetPhoneParam copies this many bytes into a 4-byte buffer.
  size_t width;
};
// Indexed directly by the parameter type, so the order of the entries is part of the interface. A
// new entry also needs the range check in DexaGetPhoneParam widened.
constexpr ParamField kParamFields[] = {
    {platform::devices::kBlockParam0, 2}, {platform::devices::kBlockParam1, 2},
    {platform::devices::kBlockParam2, 2}, {platform::devices::kBlockParam3, 4},
    {platform::devices::kBlockParam4, 4}, {platform::devices::kBlockParam5, 2},
};

}  // namespace
}  // namespace gessaly

using namespace gessaly;

extern "C" {

// Copies one field of the driver's block and widens it with zeros to 4 bytes. A 2-byte field
// stored as 34 12 reaches the caller as 34 12 00 00, which reads as 0x1234 in little-endian order.
int DexaGetPhoneParam(int type, void* output) {
  Trace("[DexaLib] DexaGetSysParam... \r\n");
  if (output == nullptr) return 0;
  const BYTE* block = AcquireDriverGlobal(0);
  if (block == nullptr) return 0;
  // Guards the table index below. The view is already held here, so this return has to release it
  // too.
  if (type < 0 || type > 5) {
    ReleaseDriverGlobal(block);
    return 0;
  }
  const ParamField& field = kParamFields[type];
  BYTE bytes[4] = {0, 0, 0, 0};
  std::memcpy(bytes, block + field.offset, field.width);
  // Four bytes are written even for a 2-byte field, so the caller must provide room for all four.
  std::memcpy(output, bytes, sizeof(bytes));
  ReleaseDriverGlobal(block);
  return 1;
}

int DexaGetPhoneNumber(char* output) {
  Trace("[DexaLib] DexaGetPhoneNumber... \r\n");
  if (output == nullptr) return 0;
  WCHAR number[kNumberChars] = {};
  if (!RegGetString(HKEY_CURRENT_USER, kPhoneKey, u"NAM1", number, kNumberChars)) return 0;
  // The length of -1 makes the conversion run through the terminator, so the output needs no
  // separate one on success.
  if (WideCharToMultiByte(CP_ACP, 0, number, -1, output, kNumberBytes, nullptr, nullptr) == 0) {
    // Cannot happen for 79 characters of two bytes at most; keeps the output a text.
    output[kNumberBytes - 1] = 0;
  }
  return 1;
}

// Hands on the low 16 bits of the stored level. The output stays untouched when the answer is 0.
int DexaGetPhoneRSSILevel(WORD* output) {
  Trace("[DexaLib] DexaGetRSSILevel... \r\n");
  DWORD level = 0;
  if (output == nullptr || !RegGetDword(HKEY_CURRENT_USER, kPhoneKey, u"RSSILevel", &level)) {
    return 0;
  }
  *output = static_cast<WORD>(level);
  return 1;
}

int DexaGetPhoneRSSIdB(WORD* output) {
  Trace("[DexaLib] DexaGetPhoneRSSIdB... \r\n");
  if (output == nullptr) return 0;
  BOOL done = FALSE;
  // The control has to come before the registry read, since it asks the radio to publish the value
  // read below. A true return only says that the device was opened; the outcome of the control
  // itself is in done.
  if (!SendRadioControl(kRadioPublishRssiDb, &done, nullptr) || !done) return 0;
  DWORD rssi = 0;
  if (!RegGetDword(HKEY_CURRENT_USER, kPhoneKey, u"RSSIdB", &rssi)) return 0;
  *output = static_cast<WORD>(rssi);
  return 1;
}

// Copies the model field byte for byte and adds no terminator, so the caller gets kModelSize raw
// bytes.
int DexaGetPhoneModel(void* output) {
  Trace("[DexaLib] DexaGetPhoneModel... \r\n");
  if (output == nullptr) return 0;
  const BYTE* block = AcquireDriverGlobal(0);
  if (block == nullptr) return 0;
  std::memcpy(output, block + kModelOffset, kModelSize);
  ReleaseDriverGlobal(block);
  return 1;
}

// Asks the radio for the time, polls a registry flag until the time is there, then gathers seven
// numbers in the order of kTimeValues. The output is written only on success: 28 bytes, with the
// GMT value last.
int DexaGetTimeZone(DWORD* output) {
  Trace("[DexaLib] DexaGetTimeZone... \r\n");
  if (output == nullptr) return 0;
  if (DexaGetPhonePowerStatus() != 1) {
    Trace("[DexaLib] DexaGetTimeZone - We can't take time because phone power is off !\r\n");
    return kDexaUnavailable;
  }
  // False here means only that the device could not be opened. The control's own result is not
  // requested, so a refusal does not end the call at this point.
  if (!SendRadioControl(kIoctlRcdGetTimeRequest, nullptr, nullptr)) {
    Trace("[DexaLib] DexaGetTimeZone - IOCTL_RCD_GET_TIME_REQUEST error!\r\n");
    return 0;
  }
  int sleeps = 0;
  DWORD ready = 0;
  while (true) {
    // Cleared before each read because RegGetDword leaves the variable alone on failure; a missing
    // flag thus counts as not ready.
    ready = 0;
    RegGetDword(HKEY_CURRENT_USER, kPhoneKey, u"CurTimeNoti", &ready);
    // The flag is tested before the limit, so a time that arrives during the last sleep is still
    // taken. At most 201 reads and 200 sleeps take place.
    if (ready != 0 || sleeps >= kTimePolls) break;
    Sleep(kTimePollMs);
    ++sleeps;
  }
  static const struct {
    const char16_t* value;
    const char* trace;
  } kTimeValues[] = {
      {u"CurTimeYear", "[DexaGetTimeZone] dwYear = %d\r\n"},
      {u"CurTimeMonth", "[DexaGetTimeZone] dwMonth = %d\r\n"},
      {u"CurTimeDay", "[DexaGetTimeZone] dwDay = %d\r\n"},
      {u"CurTimeHour", "[DexaGetTimeZone] dwHour = %d\r\n"},
      {u"CurTimeMin", "[DexaGetTimeZone] dwMin = %d\r\n"},
      {u"CurTimeSec", "[DexaGetTimeZone] dwSec = %d\r\n"},
      {u"CurTimeGMT", "[DexaGetTimeZone] dwGMT = %d\r\n"},
  };
  // Starts as zeros, so a number that cannot be read is reported as 0.
  DWORD time[7] = {};
  if (ready != 0) {
    for (int i = 0; i < 7; ++i) {
      RegGetDword(HKEY_CURRENT_USER, kPhoneKey, kTimeValues[i].value, &time[i]);
      Trace(kTimeValues[i].trace, static_cast<int>(time[i]));
    }
  }
  // Every attempt hands the ready flag back, so the next call waits for a fresh time.
  RegSetDword(HKEY_CURRENT_USER, kPhoneKey, u"CurTimeNoti", 0);
  if (ready == 0) {
    Trace("[DexaLib] DexaGetTimeZone... A count of taking is over!\r\n");
    return 0;
  }
  std::memcpy(output, time, sizeof(time));
  Trace("[DexaLib] DexaGetTimeZone... A count of taking is (%d) !\r\n", sleeps);
  return 1;
}

int DexaGetWibroOverlayRegion() {
  Trace("[DexaLib] DexaGetWibroOverlayRegion... \r\n");
  // 2 is outside the accepted answers, so a failed read ends in kDexaUnavailable just like an
  // unknown region.
  DWORD region = 2;
  RegGetDword(HKEY_CURRENT_USER, kPhoneStateKey, u"WibroRegion", &region);
  return region == 0 || region == 1 ? static_cast<int>(region) : kDexaUnavailable;
}

int DexaGetSysID(BYTE* output) {
  if (output == nullptr) return kDexaFailure;
  BYTE id[platform::devices::kDeviceIdSize] = {};
  DWORD returned = 0;
  if (!KernelIoControl(platform::devices::kIoctlGetDeviceId, nullptr, 0, id, sizeof(id),
                       &returned)) {
    return kDexaFailure;
  }
  std::memcpy(output, id, sizeof(id));
  return static_cast<int>(sizeof(id));
}

// Answers the number of bytes read and adds no terminator, so the caller must go by the result. A
// file exactly as long as the buffer is accepted, and an empty file gives 0.
int DexaGetPdaInfo(char* buffer, unsigned size) {
  if (buffer == nullptr) return kDexaNullArgument;
  HANDLE file = CreateFileW(u"Windows\\VersionID.txt", GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return kDexaFailure;
  DWORD high = 0;
  DWORD length = GetFileSize(file, &high);
  // The upper limit keeps the count within the int result, where negative values stand for errors.
  if (length == INVALID_FILE_SIZE || high != 0 || length > size ||
      length > static_cast<DWORD>(0x7FFFFFFF)) {
    CloseHandle(file);
    return length == INVALID_FILE_SIZE ? kDexaFailure : kDexaBufferTooSmall;
  }
  // Reads at most the size measured, so a file that grows meanwhile stays bounded.
  DWORD total = 0;
  // A single read may deliver less than asked, hence the loop. If the file ends early or a read
  // fails, the bytes gathered so far are the result.
  while (total < length) {
    DWORD got = 0;
    if (!ReadFile(file, buffer + total, length - total, &got, nullptr) || got == 0) break;
    total += got;
  }
  CloseHandle(file);
  return static_cast<int>(total);
}

int DexaGetSDKVersion(char* output) {
  if (output == nullptr) return kDexaNullArgument;
  char text[16] = {};
  int written =
      WideCharToMultiByte(CP_ACP, 0, kSdkVersion, -1, text, sizeof(text), nullptr, nullptr);
  for (int i = 0; i < written; ++i) {
    output[i] = text[i];
    Trace("buf[%d] = %c] \r\n", i, text[i]);
  }
  // The conversion counts the terminator: "0.9.26" writes 7 bytes and the answer is 6.
  return written > 0 ? written - 1 : 0;
}

int DexaGetPhoneInfo(char* output, int size) {
  return SDKGetRegValue(output, size, HKEY_CURRENT_USER, u"Software\\Halden\\Phone", u"MSM_Ver");
}

int DexaGetWiBroInfo(char* output, int size) {
  return SDKGetRegValue(output, size, HKEY_LOCAL_MACHINE, kTrevassoKey, u"FirmwareVersion");
}

int DexaGetUARTsPath() {
  DWORD path = 2;
  if (FAILED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, kDexaStateKey, u"UARTPath", &path))) {
    return kDexaFailure;
  }
  // The number is passed on as stored, without the 1-or-2 test that DexaSetUARTsPath applies.
  return static_cast<int>(path);
}

int DexaSetUARTsPath(int path) {
  if (path != 1 && path != 2) return kDexaFailure;
  return RegistrySetDWORD(HKEY_LOCAL_MACHINE, kDexaStateKey, u"UARTPath", static_cast<DWORD>(path));
}

}  // extern "C"

int SDKGetRegValue(char* output, int size, HKEY root, LPCWSTR key_path, LPCWSTR value_name) {
  if (output == nullptr || size <= 0)
    return output == nullptr ? kDexaNullArgument : kDexaBufferTooSmall;
  // Makes the output an empty text for the failures below. The clear is cut to the buffer, so a
  // size of 2 clears 2 bytes.
  std::memset(output, 0, size < 4 ? static_cast<size_t>(size) : 4);
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, key_path, 0, KEY_READ, &key) != ERROR_SUCCESS) return kDexaFailure;
  WCHAR text[kRegTextBytes / sizeof(WCHAR)] = {};
  DWORD bytes = kRegTextBytes;
  LONG read =
      RegQueryValueExW(key, value_name, nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &bytes);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS) return kDexaFailure;
  // Compares the stored wide bytes, terminator included, with the buffer: "ABC" stored with its
  // terminator takes 8 bytes and needs a size of at least 9, although its ANSI text fills only 4.
  if (bytes >= static_cast<DWORD>(size)) return kDexaBufferTooSmall;
  // The text ends at its terminator or at the bytes read, whichever comes first.
  int chars = 0;
  while (chars < static_cast<int>(bytes / sizeof(WCHAR)) && text[chars] != 0) ++chars;
  // Converting zero characters would be reported as an error, so an empty text returns early; the
  // output was already cleared above.
  if (chars == 0) return 0;
  // Room for the whole output but its terminator: a character may take two bytes.
  int written = WideCharToMultiByte(CP_ACP, 0, text, chars, output, size - 1, nullptr, nullptr);
  if (written == 0) {
    // A failed conversion may have left part of the text behind, so the start is cleared again.
    std::memset(output, 0, size < 4 ? static_cast<size_t>(size) : 4);
    return kDexaBufferTooSmall;
  }
  // A conversion with an explicit character count writes no terminator. The size - 1 passed above
  // keeps this index inside the buffer.
  output[written] = 0;
  return written;
}
