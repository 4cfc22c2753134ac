// The handset's phone: the phone driver's global block (a page of shared state that
// the platform library "Varnix.dll" maps with DexaGetDriverGlobal), the phone
// library's make-call entry ("phone.dll", ordinal 5), and the echo canceller module
// "\Windows\Ombrisk.dll". The layer registers the three as built-in modules when it
// loads. The block is the file "devices/phone_driver" of the device root, mapped
// shared, so a write by a test or another process shows in every view.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

// --- The phone driver's global block ------------------------------------------------

namespace platform::devices {

// Size of the block and of the view DexaGetDriverGlobal hands out: one 4096-byte page.
inline constexpr size_t kDriverBlockSize = 4096;
// Fields the handset's libraries read (little-endian).
inline constexpr size_t kBlockCallStatus = 0x108;  // 32 bits
inline constexpr size_t kBlockModel = 0x448;       // 32 bytes of text
inline constexpr size_t kBlockModelSize = 32;
inline constexpr size_t kBlockParam2 = 0x46C;  // 16 bits
inline constexpr size_t kBlockParam1 = 0x470;  // 16 bits
inline constexpr size_t kBlockParam0 = 0x474;  // 16 bits
inline constexpr size_t kBlockParam3 = 0x478;  // 32 bits
inline constexpr size_t kBlockParam4 = 0x47C;  // 32 bits
inline constexpr size_t kBlockParam5 = 0x480;  // 16 bits

// The phone driver as a whole; take it out with SetDevicePresent(kPhoneDriver, false)
// and DexaGetDriverGlobal answers null.
inline constexpr const char16_t* kPhoneDriver = u"PhoneDriver";

// Reads and writes bytes of the block (outside its size nothing happens / zeros).
void WriteDriverBlock(size_t offset, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadDriverBlock(size_t offset, size_t size);
void WriteDriverBlockU32(size_t offset, uint32_t value);
uint32_t ReadDriverBlockU32(size_t offset);

// Number of views of the block mapped in this process and not yet released (for
// tests looking for leaks).
size_t OpenDriverViewCount();

// The calls placed through the phone library, oldest first.
std::vector<std::u16string> PlacedCalls();

// The echo canceller's state: initialised by ECO_Init, enabled by its enable
// control. Take the module's device out with SetDevicePresent(kEchoCanceller,
// false) and ECO_Init fails.
inline constexpr const char16_t* kEchoCanceller = u"EchoCanceller";
struct EchoCancellerState {
  bool initialised = false;
  bool enabled = false;
};
EchoCancellerState EchoState();

// The echo canceller's steps a test can make fail: ECO_Init (answers 0), the enable
// and disable controls of ECO_IOControl and ECO_Deinit (answer FALSE). A failing
// step changes nothing and sets ERROR_GEN_FAILURE. Kept in the device root until
// switched back.
enum class EchoStep { kInit = 0, kEnable = 1, kDisable = 2, kShutDown = 3 };
void FailEchoStep(EchoStep step, bool fail);

// Registers the three built-in modules (done once when the layer loads).
void RegisterPhoneModules();

}  // namespace platform::devices

// Export of "Varnix.dll": a view of the phone driver's block, to be released with
// VirtualFree(view, 0, MEM_RELEASE); null when the driver is not there or the block
// cannot be mapped. The argument is reserved (0). Any thread.
void* DexaGetDriverGlobal(DWORD_PTR reserved);

constexpr DWORD MEM_DECOMMIT = 0x4000;
constexpr DWORD MEM_RELEASE = 0x8000;

// Releases a view that DexaGetDriverGlobal mapped (MEM_RELEASE, size 0, the view's
// address). FALSE with ERROR_INVALID_PARAMETER for any other address, size or type.
BOOL VirtualFree(LPVOID address, DWORD size, DWORD free_type);

// The phone library's make-call record. The size field holds the record's size.
struct PHONEMAKECALLINFO {
  DWORD cbSize;
  DWORD dwFlags;
  PCWSTR pszDestAddress;
  PCWSTR pszAppName;
  PCWSTR pszCalledParty;
  PCWSTR pszComment;
};
constexpr DWORD PMCF_DEFAULT = 0x00000001;

// Export of "phone.dll" (ordinal 5): places a voice call to the record's
// destination. 0 when placed; E_INVALIDARG for a null record, a size too small to
// hold the destination or an empty destination; E_FAIL when the phone radio device
// "RCD1:" is not fitted. Any thread.
LONG PhoneMakeCall(PHONEMAKECALLINFO* info);

// Exports of "\Windows\Ombrisk.dll", the echo canceller, in a stream driver's shape.
// ECO_Init answers a non-zero context (0 when the device is not there); the context
// arguments are not needed by the other two. ECO_IOControl takes the enable
// (0x81FF0004, only after ECO_Init) and disable (0x81FF0008) controls and answers
// TRUE when done; ECO_Deinit switches the canceller off and answers TRUE.
inline constexpr DWORD kEchoEnable = 0x81FF0004;
inline constexpr DWORD kEchoDisable = 0x81FF0008;
DWORD ECO_Init(DWORD context);
BOOL ECO_IOControl(DWORD open_context, DWORD code, PBYTE in_buffer, DWORD in_size, PBYTE out_buffer,
                   DWORD out_size, PDWORD returned);
BOOL ECO_Deinit(DWORD device_context);
