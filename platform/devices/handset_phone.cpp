// The phone driver's block, the make-call entry, the call-state object and the echo
// canceller, with the built-in modules that hand them out.
#include "platform/devices/handset_phone.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/base/errors.h"
#include "platform/base/modules.h"
#include "platform/base/utf.h"
#include "platform/devices/call_state.h"
#include "platform/devices/device_state.h"
#include "platform/registry/shell_registry.h"

namespace platform::devices {
namespace {

// Simulates the phone side of the handset on shared state files, with entry points published as
// built-in modules. DexaGetDriverGlobal maps the driver block's file into the process and
// VirtualFree unmaps it, while CCallState::Set and the block helpers change the same file through
// UpdateState. PhoneMakeCall dials nothing and only appends the number to a log that PlacedCalls
// reads. The echo canceller keeps its two flags and its failure switches in one file and has to be
// initialised before it can be enabled.
constexpr const char* kBlockFile = "phone_driver";
constexpr const char* kCallsFile = "placed_calls";
// Room for 32768 UTF-16 units, separators included.
constexpr size_t kMaxPlacedCallsBytes = 64 * 1024;
// Initialised (0), enabled (4), then one failure switch per EchoStep (8 on).
constexpr const char* kEchoFile = "echo_canceller";
constexpr size_t kEchoFailuresOffset = 8;
// Two flags of 4 bytes and four switches of 4 bytes make 24 bytes.
constexpr size_t kEchoFileSize = kEchoFailuresOffset + 4 * 4;

// Opens and locks the echo file itself, so it must not be called from inside an UpdateState of
// that file.
bool EchoStepFails(EchoStep step) {
  return GetU32(ReadState(kEchoFile, kEchoFileSize),
                kEchoFailuresOffset + 4 * static_cast<size_t>(step)) != 0;
}

// The addresses DexaGetDriverGlobal has handed out and VirtualFree has not yet taken back, for
// this process only.
struct ViewTable {
  std::mutex lock;
  std::set<void*> views;  // guarded by lock
};

ViewTable& Views() {
  static ViewTable* table = new ViewTable;  // lives for the process: views may outlive statics
  return *table;
}

// Destinations are kept as UTF-16 code units, 16 bits each, with a 0 unit between
// calls.
void AppendPlacedCall(const std::u16string& destination) {
  UpdateState(kCallsFile, kMaxPlacedCallsBytes, [&](std::vector<uint8_t>& bytes) {
    // The log stores no length, so its end is found by stepping back over zero units. After a
    // first call "12" in bytes 0 to 3, end is 4; the separator takes 4 and 5, and the next call
    // starts at 6.
    size_t end = bytes.size();
    while (end >= 2 && bytes[end - 1] == 0 && bytes[end - 2] == 0) end -= 2;
    // A full log starts afresh rather than losing the new call.
    if (end + 2 * (destination.size() + 2) > bytes.size()) {
      // The room asked for covers the units, a separator before them and a zero unit after them.
      // PlacedCalls relies on that last zero to notice the final call.
      std::fill(bytes.begin(), bytes.end(), 0);
      end = 0;
    }
    if (end > 0) end += 2;  // the separator after the previous call
    for (char16_t unit : destination) {
      PutU16(bytes, end, unit);
      end += 2;
    }
  });
}

}  // namespace

void WriteDriverBlock(size_t offset, const std::vector<uint8_t>& bytes) {
  // Written as a subtraction after the offset check, because offset + size could overflow and
  // pass. A range that does not fit is ignored whole; an empty one at the very end is allowed.
  if (offset > kDriverBlockSize || bytes.size() > kDriverBlockSize - offset) return;
  UpdateState(kBlockFile, kDriverBlockSize, [&](std::vector<uint8_t>& block) {
    std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<ptrdiff_t>(offset));
  });
}

std::vector<uint8_t> ReadDriverBlock(size_t offset, size_t size) {
  std::vector<uint8_t> out(size, 0);
  // A range outside the block gives size zero bytes, so the caller gets the length it asked for
  // either way.
  if (offset > kDriverBlockSize || size > kDriverBlockSize - offset) return out;
  std::vector<uint8_t> block = ReadState(kBlockFile, kDriverBlockSize);
  std::copy(block.begin() + static_cast<ptrdiff_t>(offset),
            block.begin() + static_cast<ptrdiff_t>(offset + size), out.begin());
  return out;
}

void WriteDriverBlockU32(size_t offset, uint32_t value) {
  std::vector<uint8_t> bytes(4);
  PutU32(bytes, 0, value);
  WriteDriverBlock(offset, bytes);
}

// A field that does not lie wholly inside the block reads as 0.
uint32_t ReadDriverBlockU32(size_t offset) { return GetU32(ReadDriverBlock(offset, 4), 0); }

size_t OpenDriverViewCount() {
  ViewTable& table = Views();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.views.size();
}

std::vector<std::u16string> PlacedCalls() {
  std::vector<uint8_t> bytes = ReadState(kCallsFile, kMaxPlacedCallsBytes);
  std::vector<std::u16string> calls;
  std::u16string current;
  bool any = false;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char16_t unit = static_cast<char16_t>(GetU16(bytes, i));
    if (unit == 0) {
      // Only a zero unit that follows text ends a call. The long run of zeros after the last call
      // therefore adds no empty entries.
      if (any) calls.push_back(current);
      current.clear();
      any = false;
      continue;
    }
    current.push_back(unit);
    any = true;
  }
  return calls;
}

void FailEchoStep(EchoStep step, bool fail) {
  // Changes this step's switch only. It stays set until it is cleared here, and other processes
  // see it too.
  UpdateState(kEchoFile, kEchoFileSize, [&](std::vector<uint8_t>& bytes) {
    PutU32(bytes, kEchoFailuresOffset + 4 * static_cast<size_t>(step), fail ? 1 : 0);
  });
}

EchoCancellerState EchoState() {
  std::vector<uint8_t> bytes = ReadState(kEchoFile, kEchoFileSize);
  return EchoCancellerState{GetU32(bytes, 0) != 0, GetU32(bytes, 4) != 0};
}

void RegisterPhoneModules() {
  RegisterBuiltinModule(u"Varnix.dll", {{"DexaGetDriverGlobal", 0,
                                         reinterpret_cast<FARPROC>(&::DexaGetDriverGlobal)}});
  RegisterBuiltinModule(u"phone.dll",
                        {{"PhoneMakeCall", 5, reinterpret_cast<FARPROC>(&::PhoneMakeCall)}});
  RegisterBuiltinModule(u"Ombrisk.dll",
                        {{"ECO_Init", 0, reinterpret_cast<FARPROC>(&::ECO_Init)},
                         {"ECO_IOControl", 0, reinterpret_cast<FARPROC>(&::ECO_IOControl)},
                         {"ECO_Deinit", 0, reinterpret_cast<FARPROC>(&::ECO_Deinit)}});
}

}  // namespace platform::devices

using platform::devices::GetU32;
using platform::devices::PutU32;

// Each successful call makes a new mapping, to be released with its own VirtualFree. On failure
// the result is null and the last error tells the reason.
void* DexaGetDriverGlobal(DWORD_PTR /*reserved*/) {
  using namespace platform::devices;
  if (!IsDevicePresent(kPhoneDriver)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // Make sure the file holds the whole page before mapping it.
  if (!UpdateState(kBlockFile, kDriverBlockSize, [](std::vector<uint8_t>&) {})) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::string path = DeviceStateFolder() + "/" + kBlockFile;
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // MAP_SHARED makes stores through the view visible to ReadDriverBlock and to other processes. A
  // private mapping would keep them to this process. The file must already have its full length,
  // as touching a mapped page past the end of a file raises SIGBUS.
  void* view = mmap(nullptr, kDriverBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  if (view == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  ViewTable& table = Views();
  std::lock_guard<std::mutex> guard(table.lock);
  table.views.insert(view);
  return view;
}

// Releases driver views and nothing else: any address not in the table is refused with
// ERROR_INVALID_PARAMETER. As with the system call, MEM_RELEASE demands a size of 0 and the
// address first handed out.
BOOL VirtualFree(LPVOID address, DWORD size, DWORD free_type) {
  using namespace platform::devices;
  if (free_type != MEM_RELEASE || size != 0 || address == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ViewTable& table = Views();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.views.find(address);
  if (found == table.views.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Both steps stay under the lock. Once unmapped, the address may be given to another thread's
  // new view, and that thread must not record it until the old entry is gone.
  munmap(address, kDriverBlockSize);
  table.views.erase(found);
  return TRUE;
}

LONG PhoneMakeCall(PHONEMAKECALLINFO* info) {
  // Only the fields before pszAppName are needed, so a caller with a shorter structure that ends
  // there is accepted.
  constexpr DWORD kMinimumSize = offsetof(PHONEMAKECALLINFO, pszAppName);
  if (info == nullptr || info->cbSize < kMinimumSize || info->pszDestAddress == nullptr ||
      info->pszDestAddress[0] == 0) {
    return E_INVALIDARG;
  }
  // The default is false here, so calls fail until the device has been expressly marked as fitted.
  if (!platform::devices::IsDevicePresent(u"RCD1:", false)) return E_FAIL;
  std::u16string destination(info->pszDestAddress);
  platform::devices::AppendPlacedCall(destination);
  return 0;
}

// words_[0] takes the state in every case, while words_[1] tells whether the driver was there to
// receive it. It is cleared first, so an absent driver does not leave an earlier 1 behind.
int CCallState::Set(unsigned long state) {
  words_[0] = static_cast<DWORD>(state);
  words_[1] = 0;
  if (!platform::devices::IsDevicePresent(platform::devices::kPhoneDriver)) return 0;
  platform::devices::WriteDriverBlockU32(platform::devices::kBlockCallStatus,
                                         static_cast<uint32_t>(state));
  words_[1] = 1;
  return 1;
}

DWORD ECO_Init(DWORD /*context*/) {
  using namespace platform::devices;
  if (!IsDevicePresent(kEchoCanceller)) return 0;
  if (EchoStepFails(EchoStep::kInit)) {
    SetLastError(ERROR_GEN_FAILURE);
    return 0;
  }
  // Only the first flag is set, so a repeated start does not disturb the enabled flag or the
  // failure switches.
  UpdateState(kEchoFile, kEchoFileSize, [](std::vector<uint8_t>& bytes) { PutU32(bytes, 0, 1); });
  return 1;
}

BOOL ECO_IOControl(DWORD /*open_context*/, DWORD code, PBYTE /*in_buffer*/, DWORD /*in_size*/,
                   PBYTE /*out_buffer*/, DWORD /*out_size*/, PDWORD returned) {
  using namespace platform::devices;
  // No control returns output, so the count is 0 on success and on failure alike.
  if (returned != nullptr) *returned = 0;
  // The switches are read before the update below, since reading them inside it would block on the
  // same file's lock.
  if ((code == kEchoEnable && EchoStepFails(EchoStep::kEnable)) ||
      (code == kEchoDisable && EchoStepFails(EchoStep::kDisable))) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  // Stays FALSE if the file cannot be opened, because the change is then never run.
  BOOL done = FALSE;
  UpdateState(kEchoFile, kEchoFileSize, [&](std::vector<uint8_t>& bytes) {
    // Enabling needs the initialised flag, tested under the same lock that sets the enabled one.
    // Disabling works in either state.
    if (code == kEchoEnable && GetU32(bytes, 0) != 0) {
      PutU32(bytes, 4, 1);
      done = TRUE;
    } else if (code == kEchoDisable) {
      PutU32(bytes, 4, 0);
      done = TRUE;
    }
  });
  // A refused enable reports ERROR_INVALID_FUNCTION; an unknown code reports ERROR_NOT_SUPPORTED.
  if (!done) SetLastError(code == kEchoEnable ? ERROR_INVALID_FUNCTION : ERROR_NOT_SUPPORTED);
  return done;
}

BOOL ECO_Deinit(DWORD /*device_context*/) {
  if (platform::devices::EchoStepFails(platform::devices::EchoStep::kShutDown)) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  platform::devices::UpdateState(platform::devices::kEchoFile, platform::devices::kEchoFileSize,
                                 [](std::vector<uint8_t>& bytes) {
    // Both flags are cleared in one update, so the canceller is never seen enabled but not
    // initialised. The failure switches keep their values.
    PutU32(bytes, 0, 0);
    PutU32(bytes, 4, 0);
  });
  return TRUE;
}
