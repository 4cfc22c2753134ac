// Fuzz target: a contacts database file of any content is opened and read as the
// keyset window and the screens read it (count, items, find by number and prefix,
// item by id, one save). Damage must give failures, never a crash or a read past
// what the file holds.
// The database's files (the input as the main file, its write-ahead log and
// shared memory) live in memory, behind an SQLite file layer of this target made
// the default: what is read is the same bytes, without the file system's calls
// on every input.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/base/device_root.h"
#include "platform/contacts/pocket_outlook.h"

namespace {

std::string g_root;

void RemoveRoot() {
  std::error_code ignored;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ignored);
}

// One device root for the run (its folders are made by the code under test),
// made on first use and removed at exit.
const std::string& FuzzRoot() {
  if (g_root.empty()) {
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    pattern += "/contacts-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    if (made == nullptr) std::abort();
    g_root = made;
    setenv(platform::kDeviceRootVariable, g_root.c_str(), 1);
    std::atexit(RemoveRoot);
  }
  return g_root;
}

// Files by full path; a file open while deleted keeps its bytes until closed.
using Bytes = std::shared_ptr<std::string>;
std::map<std::string, Bytes>& Files() {
  static auto* files = new std::map<std::string, Bytes>();
  return *files;
}

sqlite3_vfs* g_base = nullptr;  // the system's file layer, for time and randomness

struct MemoryFile {
  sqlite3_file base;  // first: SQLite sees only this
  Bytes bytes;
  std::vector<std::unique_ptr<char[]>> shm_regions;
};

MemoryFile* Of(sqlite3_file* file) { return reinterpret_cast<MemoryFile*>(file); }

int Close(sqlite3_file* file) {
  Of(file)->~MemoryFile();
  return SQLITE_OK;
}

int Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  const std::string& bytes = *Of(file)->bytes;
  if (amount < 0 || offset < 0) return SQLITE_IOERR_READ;
  size_t got = 0;
  if (static_cast<uint64_t>(offset) < bytes.size()) {
    got = std::min(static_cast<size_t>(amount), bytes.size() - static_cast<size_t>(offset));
    std::memcpy(out, bytes.data() + offset, got);
  }
  if (got == static_cast<size_t>(amount)) return SQLITE_OK;
  std::memset(static_cast<char*>(out) + got, 0, static_cast<size_t>(amount) - got);
  return SQLITE_IOERR_SHORT_READ;
}

int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  std::string& bytes = *Of(file)->bytes;
  if (amount < 0 || offset < 0 || offset > (sqlite3_int64{1} << 30)) return SQLITE_IOERR_WRITE;
  const size_t end = static_cast<size_t>(offset) + static_cast<size_t>(amount);
  if (end > bytes.size()) bytes.resize(end);
  std::memcpy(bytes.data() + offset, data, static_cast<size_t>(amount));
  return SQLITE_OK;
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  std::string& bytes = *Of(file)->bytes;
  if (size < 0) return SQLITE_IOERR_TRUNCATE;
  if (static_cast<uint64_t>(size) < bytes.size()) bytes.resize(static_cast<size_t>(size));
  return SQLITE_OK;
}

int Sync(sqlite3_file*, int) { return SQLITE_OK; }

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  *size = static_cast<sqlite3_int64>(Of(file)->bytes->size());
  return SQLITE_OK;
}

// One connection at a time: every lock is granted.
int Lock(sqlite3_file*, int) { return SQLITE_OK; }
int CheckReservedLock(sqlite3_file*, int* reserved) {
  *reserved = 0;
  return SQLITE_OK;
}
int FileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int SectorSize(sqlite3_file*) { return 4096; }
int DeviceCharacteristics(sqlite3_file*) { return 0; }

int ShmMap(sqlite3_file* file, int region, int region_size, int extend, void volatile** out) {
  auto& regions = Of(file)->shm_regions;
  *out = nullptr;
  if (region < 0 || region_size <= 0) return SQLITE_IOERR_SHMMAP;
  if (static_cast<size_t>(region) >= regions.size()) {
    if (!extend) return SQLITE_OK;
    while (regions.size() <= static_cast<size_t>(region)) {
      regions.emplace_back(new char[static_cast<size_t>(region_size)]());
    }
  }
  *out = regions[static_cast<size_t>(region)].get();
  return SQLITE_OK;
}
int ShmLock(sqlite3_file*, int, int, int) { return SQLITE_OK; }
void ShmBarrier(sqlite3_file*) { __atomic_thread_fence(__ATOMIC_SEQ_CST); }
int ShmUnmap(sqlite3_file* file, int) {
  Of(file)->shm_regions.clear();
  return SQLITE_OK;
}

const sqlite3_io_methods kFileMethods = {
    .iVersion = 2,
    .xClose = Close,
    .xRead = Read,
    .xWrite = Write,
    .xTruncate = Truncate,
    .xSync = Sync,
    .xFileSize = FileSize,
    .xLock = Lock,
    .xUnlock = Lock,
    .xCheckReservedLock = CheckReservedLock,
    .xFileControl = FileControl,
    .xSectorSize = SectorSize,
    .xDeviceCharacteristics = DeviceCharacteristics,
    .xShmMap = ShmMap,
    .xShmLock = ShmLock,
    .xShmBarrier = ShmBarrier,
    .xShmUnmap = ShmUnmap,
    .xFetch = nullptr,
    .xUnfetch = nullptr,
};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  file->pMethods = nullptr;
  Bytes bytes;
  if (name == nullptr) {
    bytes = std::make_shared<std::string>();  // a temporary file of SQLite's own
  } else if (auto found = Files().find(name); found != Files().end()) {
    bytes = found->second;
  } else if ((flags & SQLITE_OPEN_CREATE) != 0) {
    bytes = std::make_shared<std::string>();
    Files()[name] = bytes;
  } else {
    return SQLITE_CANTOPEN;
  }
  if (name != nullptr && (flags & SQLITE_OPEN_DELETEONCLOSE) != 0) Files().erase(name);
  auto* opened = new (file) MemoryFile{};
  opened->base.pMethods = &kFileMethods;
  opened->bytes = std::move(bytes);
  if (out_flags != nullptr) *out_flags = flags;
  return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int) {
  Files().erase(name);
  return SQLITE_OK;
}

int Access(sqlite3_vfs*, const char* name, int, int* result) {
  *result = Files().count(name) != 0 ? 1 : 0;
  return SQLITE_OK;
}

int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  const size_t length = std::strlen(name);
  if (size <= 0 || length >= static_cast<size_t>(size)) return SQLITE_CANTOPEN;
  std::memcpy(out, name, length + 1);
  return SQLITE_OK;
}

int Randomness(sqlite3_vfs*, int size, char* out) { return g_base->xRandomness(g_base, size, out); }
int Sleep(sqlite3_vfs*, int micros) { return micros; }  // nothing to wait for
int CurrentTime(sqlite3_vfs*, double* now) { return g_base->xCurrentTime(g_base, now); }
int LastError(sqlite3_vfs*, int, char*) { return 0; }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
  return g_base->xCurrentTimeInt64(g_base, now);
}

sqlite3_vfs g_memory_vfs = {
    .iVersion = 2,
    .szOsFile = sizeof(MemoryFile),
    .mxPathname = 512,
    .pNext = nullptr,
    .zName = "contacts-fuzz-memory",
    .pAppData = nullptr,
    .xOpen = Open,
    .xDelete = Delete,
    .xAccess = Access,
    .xFullPathname = FullPathname,
    .xDlOpen = nullptr,
    .xDlError = nullptr,
    .xDlSym = nullptr,
    .xDlClose = nullptr,
    .xRandomness = Randomness,
    .xSleep = Sleep,
    .xCurrentTime = CurrentTime,
    .xGetLastError = LastError,
    .xCurrentTimeInt64 = CurrentTimeInt64,
    .xSetSystemCall = nullptr,
    .xGetSystemCall = nullptr,
    .xNextSystemCall = nullptr,
};

// Makes the memory file layer the default, once.
bool UseMemoryFiles() {
  g_base = sqlite3_vfs_find(nullptr);
  if (g_base == nullptr || sqlite3_vfs_register(&g_memory_vfs, 1) != SQLITE_OK) std::abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool memory_files = UseMemoryFiles();
  (void)memory_files;
  const std::string base = FuzzRoot() + "/" + platform::contacts::kContactsFileName;
  // The input is the whole database file; nothing else is there.
  Files().clear();
  Files()[base] = std::make_shared<std::string>(reinterpret_cast<const char*>(data), size);

  platform::contacts::PocketOutlookApp app;
  if (!app.Logon(nullptr)) return 0;
  std::unique_ptr<platform::contacts::ContactsFolder> folder =
      app.GetDefaultFolder(platform::contacts::olFolderContacts);
  if (folder == nullptr) return 0;
  const int count = folder->Count();
  for (int i = 1; i <= count && i <= 64; ++i) folder->Item(i);
  folder->Items();
  platform::contacts::NumberKind kind = platform::contacts::NumberKind::kNone;
  folder->FindByNumber(u"01012345678", &kind);
  folder->SearchByNumberPrefix(u"010");
  app.GetItemFromOid(1);
  platform::contacts::ContactItem item = folder->AddItem();
  item.last_name = u"fuzz";
  folder->Save(&item);
  return 0;
}
