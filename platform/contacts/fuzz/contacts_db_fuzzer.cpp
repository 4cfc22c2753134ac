// Fuzz target: a contacts database file of any content is opened and read as the
// keyset window and the screens read it (count, items, find by number and prefix,
// item by id, one save). Damage must give failures, never a crash or a read past
// what the file holds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/device_root.h"
#include "platform/contacts/pocket_outlook.h"

namespace {

std::string g_root;

void RemoveRoot() {
  std::error_code ignored;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ignored);
}

// One device root for the run, made on first use and removed at exit.
const std::string& FuzzRoot() {
  if (g_root.empty()) {
    // In memory where the host has a memory file system: the database's disk
    // writes would bound the speed.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string base = FuzzRoot() + "/" + platform::contacts::kContactsFileName;
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((base + suffix).c_str());
  FILE* file = std::fopen(base.c_str(), "wb");
  if (file == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);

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
