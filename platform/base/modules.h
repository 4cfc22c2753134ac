// Loadable modules: "Name.dll" is loaded as the host's shared object "Name.so", its
// exports are looked up by name or by the handset's ordinal, and FreeLibrary unloads
// it when its last reference goes.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

// An export's address. Its type is the generic function pointer that the compiler lets
// callers cast to the export's real type without a warning.
using FARPROC = void (*)();

// Ordinals. On the handset some exports are imported by ordinal only. A module that
// offers such exports exports each under a fixed name as well, and lists ordinal ->
// name in one table under the C name `platform_ordinal_table`, ended by a row with
// ordinal 0:
//
//   extern "C" const PlatformOrdinalEntry platform_ordinal_table[] = {
//       {240, "InitializeCustomItem"},
//       {0, nullptr},
//   };
//
// GetProcAddress with an ordinal (a name pointer whose value is below 0x10000, as
// MAKEINTRESOURCE makes) looks the ordinal up in that table and returns the export of
// that name. Tables longer than kMaxOrdinalEntries rows are read up to that row.
struct PlatformOrdinalEntry {
  WORD ordinal;
  const char* name;
};
inline constexpr const char* kOrdinalTableSymbol = "platform_ordinal_table";
inline constexpr size_t kMaxOrdinalEntries = 4096;

// A module's entry point: a symbol named "DllMain" of this type, which only the
// loader calls (GetProcAddress never gives it, as on the handset). The loader calls
// it with DLL_PROCESS_ATTACH when LoadLibrary loads the module into the process (the
// first reference, after the module's static initialisers) and with
// DLL_PROCESS_DETACH when FreeLibrary drops the last reference (before its
// destructors run). FALSE from the attach call fails the load: the loader calls it
// again with DLL_PROCESS_DETACH, unloads the module and LoadLibrary answers NULL
// with ERROR_DLL_INIT_FAILED. The reserved argument is null. Thread attach and
// detach calls are not made. Both calls run on the loading (freeing) thread under
// the loader's lock, which every LoadLibrary and FreeLibrary takes: an entry point
// may load and free modules itself, but must not wait for another thread that does.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;
inline constexpr const char* kDllMainSymbol = "DllMain";
using DllMainFunction = BOOL (*)(HINSTANCE module, DWORD reason, LPVOID reserved);

namespace platform {

// The environment variable with further folders (colon separated) where LoadLibrary
// looks for a module after the program's own folder.
inline constexpr const char* kModulePathVariable = "SOFTPHONE_MODULE_PATH";

// The host path of a module: the program for NULL or GetModuleHandle(NULL), else a
// module from LoadLibrary or ModuleHandleFor. Empty with ERROR_INVALID_HANDLE for an
// unknown handle. Thread-safe.
std::string ModuleHostPath(HMODULE module);

// Built-in modules: libraries of the handset's own system (its shell library, its
// phone library...) that areas of the layer provide from inside libplatform. An
// export has a name, an ordinal (0 when it has none) or both.
struct BuiltinExport {
  const char* name;
  WORD ordinal;
  FARPROC address;
};

// Registers (or replaces the exports of) a built-in module under its handset file
// name ("aygshell.dll"). LoadLibrary finds it, ignoring case, when no file of that
// name lies beside the program or on the module path; GetModuleFileName reports it
// in the handset's "\Windows" folder. Thread-safe; typically called once at start.
void RegisterBuiltinModule(const std::u16string& file_name,
                           const std::vector<BuiltinExport>& exports);

// The handle of the loaded object (program, shared library or module) that holds
// address, e.g. a library asking for its own module to find its folder. The first
// call for an object that LoadLibrary did not load keeps it loaded for the life of
// the process. NULL with ERROR_MOD_NOT_FOUND when no object holds address.
HMODULE ModuleHandleFor(const void* address);

}  // namespace platform

// Loads a module by name. A bare name is looked for in the program's folder, then in
// the folders of SOFTPHONE_MODULE_PATH, then among the built-in modules; a name with a folder
// ("\Windows\x.dll" or a path below the install folder) is translated with platform::HostPath. The
// ending
// ".dll" (any case) becomes ".so"; a name without an ending gets ".so"; the file name
// is matched ignoring ASCII case. Loading a module again returns the same handle and
// counts one more reference. NULL on failure: ERROR_MOD_NOT_FOUND when no file is
// found, ERROR_BAD_EXE_FORMAT when the host cannot load it (the reason goes to the
// debug output). Any thread; the module's initialisers run on the caller's thread.
HMODULE LoadLibrary(LPCWSTR name);
HMODULE LoadLibraryW(LPCWSTR name);
HMODULE LoadLibraryA(LPCSTR name);

// Drops one reference; the last one unloads the module (its destructors run) and
// closes the handle. FALSE with ERROR_INVALID_HANDLE for a handle that is not a
// loaded module's (the program's own handle is never freed).
BOOL FreeLibrary(HMODULE module);

// An export of the module: by name (narrow or wide, ASCII) or by ordinal (see
// PlatformOrdinalEntry). Only the module's own exports are found, never those of
// libraries it uses nor its entry point. NULL with ERROR_PROC_NOT_FOUND when missing,
// ERROR_INVALID_HANDLE for an unknown module.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
FARPROC GetProcAddress(HMODULE module, LPCWSTR name);
FARPROC GetProcAddressA(HMODULE module, LPCSTR name);
FARPROC GetProcAddressW(HMODULE module, LPCWSTR name);

// NULL gives the program's own handle. A name gives the handle of a module already
// loaded under that file name (same endings and case rules as LoadLibrary) without
// counting a reference; NULL with ERROR_MOD_NOT_FOUND when none is.
HMODULE GetModuleHandle(LPCWSTR name);
HMODULE GetModuleHandleW(LPCWSTR name);
