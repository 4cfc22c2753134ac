// Window handles from the device store: a counter in the run folder, advanced under
// an exclusive file lock in blocks, so handles are unique across the processes of a
// device root and never come back. Each block's process is noted in
// "run/window-blocks/<first id>", so that a window of another process that is not in
// the directory of top-level windows (a child) can still be reached by its handle.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/base/device_root.h"
#include "platform/window/window_internal.h"

namespace platform::window {
namespace {

// Window ids start above the ids of the process-local kernel handles.
constexpr uint32_t kFirstWindowHandleId = 0x40000000;
constexpr uint32_t kBlock = 64;
constexpr uint32_t kLastWindowId = 0xFFFFFF00;

struct Reservation {
  std::mutex mutex;
  std::string root;   // device root the block came from
  uint32_t next = 0;  // guarded by mutex
  uint32_t limit = 0;
};

// Reads the counter (8 hex digits; absent or damaged: the first window id), writes
// it advanced by one block and returns the old value; 0 on failure.
uint32_t ReserveBlock(const std::string& root) {
  std::string path = root + "/run/window-ids";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  uint32_t first = 0;
  if (flock(fd, LOCK_EX) == 0) {
    char text[16] = {};
    ssize_t got = pread(fd, text, 8, 0);
    uint32_t value = 0;
    bool valid = got == 8;
    for (int i = 0; valid && i < 8; ++i) {
      char ch = text[i];
      int digit = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
      if (digit < 0) valid = false;
      value = (value << 4) | static_cast<uint32_t>(digit < 0 ? 0 : digit);
    }
    if (!valid || value < kFirstWindowHandleId) value = kFirstWindowHandleId;
    if (value <= kLastWindowId - kBlock) {
      static const char kHex[] = "0123456789abcdef";
      uint32_t advanced = value + kBlock;
      char out[8];
      for (int i = 7; i >= 0; --i) {
        out[i] = kHex[advanced & 0xF];
        advanced >>= 4;
      }
      if (pwrite(fd, out, 8, 0) == 8) first = value;
    }
    flock(fd, LOCK_UN);
  }
  close(fd);
  return first;
}

std::string BlockOwnerPath(const std::string& root, uint32_t first) {
  char name[16];
  std::snprintf(name, sizeof(name), "%08x", first);
  return root + "/run/window-blocks/" + name;
}

// Notes this process as the owner of the block that starts at `first`.
void NoteBlockOwner(const std::string& root, uint32_t first) {
  mkdir((root + "/run/window-blocks").c_str(), 0700);
  const std::string path = BlockOwnerPath(root, first);
  if (FILE* file = std::fopen(path.c_str(), "we"); file != nullptr) {
    std::fprintf(file, "%d\n", static_cast<int>(getpid()));
    std::fclose(file);
  }
}

}  // namespace

HWND AllocateWindowHandle() {
  static Reservation* reservation = new Reservation;  // lives for the process
  std::string root = DeviceRoot();
  std::lock_guard<std::mutex> lock(reservation->mutex);
  if (reservation->root != root || reservation->next >= reservation->limit) {
    uint32_t first = ReserveBlock(root);
    if (first == 0) return nullptr;
    reservation->root = root;
    reservation->next = first;
    reservation->limit = first + kBlock;
    NoteBlockOwner(root, first);
  }
  uint32_t id = reservation->next++;
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(id));
}

int WindowBlockOwner(HWND hwnd) {
  const auto id = reinterpret_cast<uintptr_t>(hwnd);
  if (id < kFirstWindowHandleId || id > kLastWindowId) return 0;
  const auto first = static_cast<uint32_t>(kFirstWindowHandleId +
                                           (id - kFirstWindowHandleId) / kBlock * kBlock);
  FILE* file = std::fopen(BlockOwnerPath(DeviceRoot(), first).c_str(), "re");
  if (file == nullptr) return 0;
  int pid = 0;
  if (std::fscanf(file, "%d", &pid) != 1) pid = 0;
  std::fclose(file);
  return pid > 0 ? pid : 0;
}

}  // namespace platform::window
