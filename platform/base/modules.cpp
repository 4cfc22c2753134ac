// Module loading on dlopen, with one handle per loaded object and counted references.
#include "platform/base/modules.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/base/device_root.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/handles.h"
#include "platform/base/system.h"
#include "platform/base/utf.h"

namespace platform {
namespace {

// A record's address is the module's key in ModuleTable::loaded, and ModuleObject keeps a plain
// pointer to it. The record must therefore stay at one address once registered; registering the
// name again changes its fields in place.
struct BuiltinModule {
  std::string file_name;               // host form, lower case ("aygshell.so")
  std::string spelling;                // host form as registered ("AygShell.so")
  std::vector<BuiltinExport> exports;  // guarded by the module table's lock
};

// A loaded module: a host shared object (library from dlopen) or a built-in one.
class ModuleObject : public KernelObject {
 public:
  ModuleObject(void* library, std::string path, bool is_program, const BuiltinModule* builtin)
      : library_(library), path_(std::move(path)), is_program_(is_program), builtin_(builtin) {}

  // The dlopen handle, or for a built-in module the key it is counted under.
  void* library() const { return library_; }
  const std::string& path() const { return path_; }
  bool is_program() const { return is_program_; }
  const BuiltinModule* builtin() const { return builtin_; }

 private:
  // Not owned: the class closes nothing, so LoadLibrary and FreeLibrary pair the dlopen and
  // dlclose calls themselves.
  void* library_;
  // Lookup compares this byte for byte with the file name dladdr reports, so a shared object's
  // path has to keep the dynamic linker's own spelling.
  std::string path_;
  bool is_program_;
  // Null for a shared object and for the program. When set, lookups go to the record's export list
  // instead of dlsym.
  const BuiltinModule* builtin_;
};

// The count of references for one loaded module. dlopen keeps its own count in parallel, which is
// why FreeLibrary calls dlclose for each reference to a shared object and not just for the last.
struct ModuleEntry {
  HANDLE handle = nullptr;
  std::shared_ptr<ModuleObject> object;
  int references = 0;
};

// The lock is not recursive: code holding it must not call AddReference, ProgramHandle or
// LookupBuiltin, which take it themselves. The program has its own slot and no entry in loaded, so
// it has no reference count.
struct ModuleTable {
  std::mutex lock;
  std::map<void*, ModuleEntry> loaded;                   // by dlopen handle; guarded by lock
  HANDLE program = nullptr;                              // guarded by lock
  std::vector<std::unique_ptr<BuiltinModule>> builtins;  // guarded by lock; never shrinks
};

// Created on first use and never deleted, so the table stays usable while static destructors run
// at exit.
ModuleTable& Modules() {
  static ModuleTable* table = new ModuleTable;
  return *table;
}

// The loader's lock: held by LoadLibrary and FreeLibrary across loading, the entry
// point's calls and unloading, so that attach and detach never interleave.
// Recursive: an entry point may load and free modules. Taken before the module
// table's lock, never inside it.
std::recursive_mutex& LoaderLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

// readlink writes no terminating zero, so the string is built from the returned length. Empty on
// failure.
std::string ExecutablePath() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// The path under which the dynamic linker knows an open library, taken from its link map. Empty
// when that cannot be had; LoadLibrary then uses the path it opened.
std::string LibraryPath(void* library) {
  link_map* map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
    return {};
  }
  return map->l_name;
}

// Folds only A to Z, so the bytes of other UTF-8 characters must match exactly and the locale
// plays no part.
bool EndsWithIgnoringCase(const std::string& text, const char* ending) {
  size_t length = std::char_traits<char>::length(ending);
  if (text.size() < length) return false;
  for (size_t i = 0; i < length; ++i) {
    char a = text[text.size() - length + i];
    char b = ending[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// "Name.dll" -> "Name.so", "Name" -> "Name.so"; other endings stay.
std::string HostFileName(std::string name) {
  // "AygShell.DLL" has 12 characters; the first 8 are kept, giving "AygShell.so".
  if (EndsWithIgnoringCase(name, ".dll")) return name.substr(0, name.size() - 4) + ".so";
  // Any dot counts as an ending, so "Name.v2" is passed on unchanged.
  if (name.find('.') == std::string::npos) return name + ".so";
  return name;
}

// The order matters: FindModuleFile takes the first match, so the program's own folder wins over
// those in the variable.
std::vector<std::string> SearchFolders() {
  std::vector<std::string> folders = {ProgramFolder()};
  if (const char* path = std::getenv(kModulePathVariable); path != nullptr) {
    std::string list = path;
    size_t start = 0;
    // Empty pieces are skipped: "/a::/b" gives "/a" and "/b". After the last piece end equals the
    // size, so start moves past it and the loop stops.
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) folders.push_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  return folders;
}

// The host file a module name stands for; empty when there is none.
std::string FindModuleFile(LPCWSTR name) {
  std::u16string wide(name);
  size_t slash = wide.find_last_of(u"\\/");
  // A name with a folder is looked for in that folder alone; the search folders are not tried.
  if (slash != std::u16string::npos) {
    std::string host = HostPath(name);
    if (host.empty()) return {};
    size_t host_slash = host.rfind('/');
    // With the slash at index 0 the substring would be empty, so the root folder is spelled out.
    std::string folder = host_slash == 0 ? "/" : host.substr(0, host_slash);
    std::string file = FindEntryIgnoringCase(folder, HostFileName(host.substr(host_slash + 1)));
    return file.empty() ? std::string() : folder + "/" + file;
  }
  std::string file_name = HostFileName(ToUtf8(wide));
  for (const std::string& folder : SearchFolders()) {
    std::string file = FindEntryIgnoringCase(folder, file_name);
    if (file.empty()) continue;
    std::string path = folder + "/" + file;
    struct stat info {};
    // A directory or other special file of that name does not end the search; the next folder is
    // tried. stat follows links, so a link to a regular file counts.
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return path;
  }
  return {};
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// REQUIRES: the module table's lock held.
BuiltinModule* FindBuiltin(ModuleTable& table, const std::string& host_file_name) {
  // Stored names are already lower case, so only the argument is folded. The returned pointer
  // outlives the lock because records are never removed, but spelling and exports may be replaced
  // and must be read under it.
  std::string key = LowerAscii(host_file_name);
  for (const std::unique_ptr<BuiltinModule>& module : table.builtins) {
    if (module->file_name == key) return module.get();
  }
  return nullptr;
}

// Registers one more reference to an opened library (or a built-in module, keyed by
// its record); returns its handle.
HMODULE AddReference(void* library, const std::string& path,
                     const BuiltinModule* builtin = nullptr, bool* first = nullptr) {
  ModuleTable& table = Modules();
  std::lock_guard<std::mutex> guard(table.lock);
  // A library not yet in the table gets an empty entry here, and its null handle marks it as new.
  // If AddHandle then fails the entry is erased, so no entry without a handle stays behind.
  ModuleEntry& entry = table.loaded[library];
  // Must be read before the handle is filled in. Lookup and insertion share one lock, so two
  // threads cannot both be told that they came first.
  if (first != nullptr) *first = entry.handle == nullptr;
  if (entry.handle == nullptr) {
    entry.object = std::make_shared<ModuleObject>(library, path, false, builtin);
    entry.handle = AddHandle(entry.object);
    if (entry.handle == nullptr) {
      table.loaded.erase(library);
      return nullptr;
    }
  }
  ++entry.references;
  return static_cast<HMODULE>(entry.handle);
}

// Made on first use, then the same handle each time. If AddHandle fails the slot stays null and
// the next call tries again.
HMODULE ProgramHandle() {
  ModuleTable& table = Modules();
  std::lock_guard<std::mutex> guard(table.lock);
  if (table.program == nullptr) {
    void* program = dlopen(nullptr, RTLD_NOW);
    table.program =
        AddHandle(std::make_shared<ModuleObject>(program, ExecutablePath(), true, nullptr));
  }
  return static_cast<HMODULE>(table.program);
}

// Null is refused here, not taken for the program; ModuleHostPath deals with that case before it
// calls. A handle to another kind of kernel object fails as well, through the type check in
// LookupHandleAs.
std::shared_ptr<ModuleObject> LookupModule(HMODULE module) {
  if (module == nullptr) {
    SetInvalidHandleError();
    return nullptr;
  }
  return LookupHandleAs<ModuleObject>(module);
}

// The export of a built-in module by name (ordinal 0) or by ordinal.
FARPROC LookupBuiltin(const BuiltinModule& builtin, const char* name, WORD ordinal) {
  ModuleTable& table = Modules();
  // RegisterBuiltinModule may replace the export list from another thread, so the scan needs the
  // lock.
  std::lock_guard<std::mutex> guard(table.lock);
  for (const BuiltinExport& entry : builtin.exports) {
    // With a non-zero ordinal the name is not read and may be null, as LookupOrdinal passes it.
    bool matches = ordinal != 0 ? entry.ordinal == ordinal
                                : entry.name != nullptr && std::string_view(entry.name) == name;
    // A matching entry without an address is passed over, and a later match can still answer.
    if (matches && entry.address != nullptr) return entry.address;
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

// Used by the loader for the entry point too, so that name is not filtered out here. The shared
// pointer keeps the ModuleObject alive, not the library: the returned address is good only while
// the module stays loaded.
FARPROC Lookup(HMODULE module, const char* name) {
  std::shared_ptr<ModuleObject> object = LookupModule(module);
  if (object == nullptr) return nullptr;
  if (object->builtin() != nullptr) return LookupBuiltin(*object->builtin(), name, 0);
  dlerror();
  void* symbol = dlsym(object->library(), name);
  if (symbol == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (!object->is_program()) {
    // dlsym also searches the libraries the module uses; only its own exports count.
    Dl_info info{};
    // dladdr names the file that holds the address. If a.so uses b.so and only b.so defines the
    // name, dli_fname is b.so's path and the lookup fails. This also keeps the loader from calling
    // a dependency's entry point as the module's own.
    if (dladdr(symbol, &info) == 0 || info.dli_fname == nullptr ||
        object->path() != info.dli_fname) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
  }
  return reinterpret_cast<FARPROC>(symbol);
}

// An export that callers may ask for: never the entry point, which only the
// loader calls (on the handset it is no export at all).
FARPROC LookupExport(HMODULE module, const char* name) {
  // The name must not be null; the callers check that first.
  if (std::string_view(name) == kDllMainSymbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return Lookup(module, name);
}

FARPROC LookupOrdinal(HMODULE module, WORD ordinal) {
  std::shared_ptr<ModuleObject> object = LookupModule(module);
  if (object == nullptr) return nullptr;
  if (object->builtin() != nullptr) {
    if (ordinal != 0) return LookupBuiltin(*object->builtin(), nullptr, ordinal);
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // Fetched through Lookup, so a module without a table does not get that of a library it uses.
  FARPROC table_symbol = Lookup(module, kOrdinalTableSymbol);
  // Ordinal 0 marks the end of the table and cannot be asked for. When the table itself is
  // missing, Lookup has already set the error.
  if (table_symbol == nullptr || ordinal == 0) {
    if (table_symbol != nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  const auto* table = reinterpret_cast<const PlatformOrdinalEntry*>(table_symbol);
  // The row limit is tested before the row is read, so row kMaxOrdinalEntries is never touched.
  for (size_t row = 0; row < kMaxOrdinalEntries && table[row].ordinal != 0; ++row) {
    if (table[row].ordinal == ordinal && table[row].name != nullptr) {
      // The first matching row decides, even if its name is not exported. LookupExport also
      // refuses a row that names the entry point.
      return LookupExport(module, table[row].name);
    }
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

// Values up to 0xFFFF are numbers, not addresses, and must not be read as strings. Null passes
// this test too, so callers reject it first.
bool IsOrdinal(const void* name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

// A built-in module of that name with one more reference; NULL when there is none.
HMODULE LoadBuiltin(LPCWSTR name) {
  std::u16string wide(name);
  if (wide.find_first_of(u"\\/") != std::u16string::npos) {
    // "\Windows\x.dll" names a system library too; other folders do not.
    std::u16string lower;
    for (char16_t c : wide) lower.push_back(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c);
    // The prefix has 9 characters, and rfind from position 0 matches only at the start. A
    // backslash from index 9 on means a subfolder, so "\Windows\sub\x.dll" is refused.
    if (lower.rfind(u"\\windows\\", 0) != 0 || lower.find(u'\\', 9) != std::u16string::npos) {
      return nullptr;
    }
    // Folding keeps the length, so the same index cuts the original spelling.
    wide = wide.substr(9);
  }
  std::string file_name = HostFileName(ToUtf8(wide));
  BuiltinModule* builtin = nullptr;
  std::string spelling;
  {
    // The lock ends with this block because AddReference takes it again. The spelling is copied
    // inside, since a new registration may change it.
    ModuleTable& table = Modules();
    std::lock_guard<std::mutex> guard(table.lock);
    builtin = FindBuiltin(table, file_name);
    if (builtin != nullptr) spelling = builtin->spelling;
  }
  if (builtin == nullptr) return nullptr;
  // The record's address takes the place of a dlopen handle as the key, so loading the module
  // again finds the same entry.
  return AddReference(builtin, DeviceRoot() + "/Windows/" + spelling, builtin);
}

}  // namespace

void RegisterBuiltinModule(const std::u16string& file_name,
                           const std::vector<BuiltinExport>& exports) {
  std::string spelling = HostFileName(ToUtf8(file_name));
  std::string key = LowerAscii(spelling);
  ModuleTable& table = Modules();
  std::lock_guard<std::mutex> guard(table.lock);
  // An existing record is reused, so handles already given out see the new exports. A ModuleObject
  // made earlier keeps the path it was created with.
  BuiltinModule* builtin = FindBuiltin(table, key);
  if (builtin == nullptr) {
    table.builtins.push_back(std::make_unique<BuiltinModule>());
    builtin = table.builtins.back().get();
    builtin->file_name = key;
  }
  builtin->spelling = spelling;
  // Copies the name pointers, not their characters, so the strings must stay valid after the call.
  builtin->exports = exports;
}

std::string ModuleHostPath(HMODULE module) {
  if (module == nullptr) return ExecutablePath();
  std::shared_ptr<ModuleObject> object = LookupModule(module);
  return object != nullptr ? object->path() : std::string();
}

HMODULE ModuleHandleFor(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* program = dlopen(nullptr, RTLD_NOW);
  // RTLD_NOLOAD finds only an object already in the process, but still adds a dlopen reference.
  // The paths below either close it or leave it with the table.
  void* library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr || library == program) {
    if (library != nullptr) dlclose(library);
    return ProgramHandle();
  }
  {
    ModuleTable& table = Modules();
    std::lock_guard<std::mutex> guard(table.lock);
    // A module already in the table keeps its handle, and its count is not raised. The entry has a
    // dlopen reference of its own, so this dlclose is not the last and runs no destructors under
    // the lock.
    auto found = table.loaded.find(library);
    if (found != table.loaded.end()) {
      HMODULE handle = static_cast<HMODULE>(found->second.handle);
      dlclose(library);
      return handle;
    }
  }
  // This reference is never dropped: the object stays for the life of the process.
  return AddReference(library, LibraryPath(library));
}

}  // namespace platform

HMODULE LoadLibrary(LPCWSTR name) {
  if (name == nullptr || name[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string path = platform::FindModuleFile(name);
  if (path.empty()) {
    // Files win over built-in modules. A built-in one has no entry point to call, so this path
    // does without the loader lock.
    if (HMODULE builtin = platform::LoadBuiltin(name); builtin != nullptr) return builtin;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Only the (recursive) loader lock is held here: the module's initialisers and
  // entry point may load modules too.
  std::lock_guard<std::recursive_mutex> loader(platform::LoaderLock());
  // RTLD_NOW makes unresolved symbols fail here and not at a first call later. RTLD_LOCAL keeps
  // the module's symbols from resolving those of modules loaded afterwards. Static initialisers
  // run inside this call.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    std::u16string text =
        u"LoadLibrary: " + platform::FromUtf8(reason != nullptr ? reason : "") + u"\n";
    OutputDebugString(text.c_str());
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  std::string loaded_path = platform::LibraryPath(library);
  bool first = false;
  HMODULE module =
      platform::AddReference(library, loaded_path.empty() ? path : loaded_path, nullptr, &first);
  if (module == nullptr) {
    dlclose(library);
    return nullptr;
  }
  if (first) {
    // Lookup, since LookupExport refuses this name. A module without an entry point still loads.
    auto entry = reinterpret_cast<DllMainFunction>(platform::Lookup(module, kDllMainSymbol));
    if (entry != nullptr && !entry(module, DLL_PROCESS_ATTACH,
                                   nullptr)) {
      entry(module, DLL_PROCESS_DETACH, nullptr);
      {
        platform::ModuleTable& table = platform::Modules();
        std::lock_guard<std::mutex> guard(table.lock);
        // Searched afresh, as the entry point may have changed the map. Handle and entry go before
        // dlclose, so the table never names an unloaded library.
        auto found = table.loaded.find(library);
        if (found != table.loaded.end()) {
          platform::RemoveHandle(found->second.handle);
          table.loaded.erase(found);
        }
      }
      dlclose(library);
      SetLastError(ERROR_DLL_INIT_FAILED);
      return nullptr;
    }
  }
  return module;
}

HMODULE LoadLibraryW(LPCWSTR name) { return LoadLibrary(name); }

HMODULE LoadLibraryA(LPCSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The narrow name is read as UTF-8.
  std::u16string wide = platform::FromUtf8(name);
  return LoadLibrary(wide.c_str());
}

// Works in three steps: check the entry under the table's lock, make the detach call without it,
// then count down under it again. The middle step must not hold that lock, because the entry point
// may load and free modules.
BOOL FreeLibrary(HMODULE module) {
  void* library = nullptr;
  std::shared_ptr<platform::ModuleObject> object = platform::LookupModule(module);
  if (object == nullptr || object->is_program()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> loader(platform::LoaderLock());
  bool last = false;
  {
    platform::ModuleTable& table = platform::Modules();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.loaded.find(object->library());
    // Another thread may have freed the module before the loader lock was gained. Comparing
    // handles catches a library that was loaded again at the same key under a new handle.
    if (found == table.loaded.end() || found->second.handle != module) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Null for a built-in module, which skips both the detach call and dlclose below.
    library =
        found->second.object->builtin() == nullptr ? found->second.object->library() : nullptr;
    // With two references the first call sees 2 and makes no detach call; the second sees 1, makes
    // it and removes the entry.
    last = found->second.references == 1;
  }
  // The entry point sees its handle still valid; the loader lock keeps the count.
  if (last && library != nullptr) {
    auto entry = reinterpret_cast<DllMainFunction>(platform::Lookup(module, kDllMainSymbol));
    if (entry != nullptr) entry(module, DLL_PROCESS_DETACH, nullptr);
  }
  {
    platform::ModuleTable& table = platform::Modules();
    std::lock_guard<std::mutex> guard(table.lock);
    // The earlier iterator is not reused, since the lock was released and the entry point may have
    // changed the map.
    auto found = table.loaded.find(object->library());
    if (found != table.loaded.end() && --found->second.references == 0) {
      platform::RemoveHandle(found->second.handle);
      table.loaded.erase(found);
    }
  }
  // Outside the lock: the module's destructors may free modules too.
  if (library != nullptr) dlclose(library);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (platform::IsOrdinal(name)) {
    return platform::LookupOrdinal(module, static_cast<WORD>(reinterpret_cast<uintptr_t>(name)));
  }
  return platform::LookupExport(module, name);
}

FARPROC GetProcAddress(HMODULE module, LPCWSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (platform::IsOrdinal(name)) {
    return platform::LookupOrdinal(module, static_cast<WORD>(reinterpret_cast<uintptr_t>(name)));
  }
  // The temporary UTF-8 string lives until the call returns, which is long enough for the lookup.
  return platform::LookupExport(module, platform::ToUtf8(name).c_str());
}

FARPROC GetProcAddressA(HMODULE module, LPCSTR name) { return GetProcAddress(module, name); }
FARPROC GetProcAddressW(HMODULE module, LPCWSTR name) { return GetProcAddress(module, name); }

HMODULE GetModuleHandle(LPCWSTR name) {
  if (name == nullptr) return platform::ProgramHandle();
  std::u16string wide(name);
  size_t slash = wide.find_last_of(u"\\/");
  // A folder in the name is dropped and only file names are compared, so "\Windows\x.dll" matches
  // a loaded x.so from any folder.
  std::string file = platform::HostFileName(
      platform::ToUtf8(slash == std::u16string::npos ? wide : wide.substr(slash + 1)));
  platform::ModuleTable& table = platform::Modules();
  std::lock_guard<std::mutex> guard(table.lock);
  for (const auto& [library, entry] : table.loaded) {
    const std::string& path = entry.object->path();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is kept.
    std::string loaded = path.substr(path.rfind('/') + 1);
    // The equal sizes turn the ending test into a full match; otherwise "x.so" would also match
    // "max.so".
    if (loaded.size() == file.size() && platform::EndsWithIgnoringCase(loaded, file.c_str())) {
      return static_cast<HMODULE>(entry.handle);
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE GetModuleHandleW(LPCWSTR name) { return GetModuleHandle(name); }
