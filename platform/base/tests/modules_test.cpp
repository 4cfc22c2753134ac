// Loading the test module by its handset name, its exports by name and ordinal, and
// real unloading once the last reference is freed.
#include "platform/base/modules.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/device_root.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/testing/temp_device_root.h"

namespace {

using AddFunction = int (*)(int, int);
using ItemFunction = int (*)();
using InstanceFunction = HINSTANCE (*)();

// Packs an ordinal into the pointer argument that otherwise carries a name. WORD keeps the value
// below 65536, and such a pointer must not be read as text.
LPCWSTR Ordinal(WORD ordinal) { return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(ordinal)); }

class Modules : public ::testing::Test {
 protected:
  // Reads the log afresh on each call. When the module has written nothing the file is absent and
  // the result is an empty string.
  std::string Log() {
    std::ifstream in(root_.path() + "/test_module.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Whether the host still has the object loaded (without loading it).
  static bool StillLoaded(const std::string& path) {
    // RTLD_NOLOAD yields a handle only if the object is already loaded, but that handle counts as
    // a reference. Without the dlclose below, the check itself would keep the module loaded.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return false;
    dlclose(library);
    return true;
  }

  platform::testing::TempDeviceRoot root_;
  // The file on the host ends in .so, while the tests ask for .dll or for no extension at all.
  std::string module_path_ = platform::ProgramFolder() + "/TestModule.so";
};

TEST_F(Modules, LoadByHandsetNameLookUpAndReallyUnload) {
  // The log lines expected below depend on a real load. If the object were still in memory, its
  // global constructor would not run again and "load" would be missing.
  ASSERT_FALSE(StillLoaded(module_path_));
  HMODULE module = LoadLibrary(u"TestModule.dll");
  ASSERT_NE(module, nullptr);
  // The module's global object is constructed while the host loads the library, before the entry
  // point is called, so "load" comes ahead of "attach".
  EXPECT_EQ(Log(), "load\nattach\n");
  auto instance = reinterpret_cast<InstanceFunction>(GetProcAddress(module, "TestModuleInstance"));
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance(), module);
  EXPECT_EQ(LoadLibraryW(u"testmodule.DLL"), module);  // same module, second reference
  EXPECT_EQ(Log(), "load\nattach\n");  // the entry point runs once per load
  EXPECT_EQ(GetModuleHandle(u"TESTMODULE.dll"), module);

  auto add = reinterpret_cast<AddFunction>(GetProcAddress(module, "TestModuleAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(reinterpret_cast<AddFunction>(GetProcAddressW(module, u"TestModuleAdd")), add);
  // Ordinal 5 is resolved through the module's own ordinal table, which maps it to the name
  // TestModuleAdd, so all three lookups reach one address.
  EXPECT_EQ(reinterpret_cast<AddFunction>(GetProcAddress(module, Ordinal(5))), add);
  auto item = reinterpret_cast<ItemFunction>(GetProcAddress(module, Ordinal(240)));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item(), 240);

  // Ordinal 9 is in the module's table but names a function that the module does not define, and
  // 77 is not in the table. Both must fail just like an unknown name.
  for (LPCWSTR name : {static_cast<LPCWSTR>(u"NoSuchExport"), Ordinal(9), Ordinal(77),
                       static_cast<LPCWSTR>(u"malloc"),  // a library's, not the module's
                       static_cast<LPCWSTR>(u"DllMain"),  // the loader's entry point only
                       static_cast<LPCWSTR>(nullptr)}) {
    // Cleared on each pass so that the error left by the previous name cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  }

  WCHAR path[MAX_PATH];
  DWORD length = GetModuleFileName(module, path, MAX_PATH);
  EXPECT_EQ(std::u16string(path, length), platform::HandsetPath(module_path_));

  // Two LoadLibrary calls succeeded, so the first free only drops a reference. GetModuleHandle
  // added none, or the second free would not unload the module.
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_TRUE(StillLoaded(module_path_));
  EXPECT_EQ(Log(), "load\nattach\n");
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_FALSE(StillLoaded(module_path_));
  // Detach with the same, still valid handle before the module's destructors.
  EXPECT_EQ(Log(), "load\nattach\ndetach\nunload\n");
  // The handle is dead after the last free and is refused by both FreeLibrary and GetProcAddress.
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetModuleHandle(u"TestModule.dll"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "TestModuleAdd"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // Loaded again: a new handle, never the old one.
  HMODULE again = LoadLibrary(u"TestModule");
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, module);
  EXPECT_TRUE(FreeLibrary(again));
  // The module appends to its log, so the second load adds four more lines after the first four.
  EXPECT_EQ(Log(), "load\nattach\ndetach\nunload\nload\nattach\ndetach\nunload\n");
}

TEST_F(Modules, EntryPointRefusingToAttachFailsTheLoad) {
  { std::ofstream(root_.path() + "/refuse_attach") << "x"; }
  SetLastError(0);
  EXPECT_EQ(LoadLibrary(u"TestModule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
  EXPECT_FALSE(StillLoaded(module_path_));
  EXPECT_EQ(GetModuleHandle(u"TestModule.dll"), nullptr);
  // The entry point notes "attach" before it looks for the refusing file. After its FALSE the
  // loader still sends a detach and then unloads the object, which is why all four lines appear.
  EXPECT_EQ(Log(), "load\nattach\ndetach\nunload\n");

  // With the file gone the same name loads, so the failed attempt left nothing behind that blocks
  // a later one.
  std::filesystem::remove(root_.path() + "/refuse_attach");
  HMODULE module = LoadLibrary(u"TestModule.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(Modules, ModulePathAndFailures) {
  std::string folder = root_.path() + "/modules";
  mkdir(folder.c_str(), 0755);
  std::filesystem::copy_file(module_path_, folder + "/PathModule.so");
  std::ofstream(folder + "/Broken.so") << "not a shared object";

  // The copy lies in a folder that is not searched until the variable below names it.
  EXPECT_EQ(LoadLibrary(u"PathModule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // The variable holds folders separated by colons. The first one does not exist, which shows that
  // the search goes on to the next.
  setenv(platform::kModulePathVariable, ("/nonexistent:" + folder).c_str(), 1);
  HMODULE module = LoadLibrary(u"PathModule.dll");
  EXPECT_NE(module, nullptr);
  EXPECT_NE(GetProcAddress(module, "TestModuleAdd"), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
  // A file that is found but is no shared object gives a different error from a file that is not
  // found.
  EXPECT_EQ(LoadLibrary(u"Broken.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
  // The environment belongs to the whole process, so a leftover value would change the search in
  // later tests.
  unsetenv(platform::kModulePathVariable);

  // A handset path with a folder is translated.
  std::filesystem::copy_file(module_path_, root_.path() + "/Windows/Other.so");
  module = LoadLibrary(u"\\Windows\\Other.dll");
  EXPECT_NE(module, nullptr);
  EXPECT_TRUE(FreeLibrary(module));

  EXPECT_EQ(LoadLibrary(u"NoSuchModule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibrary(nullptr), nullptr);
  EXPECT_EQ(GetModuleHandle(u"NoSuchModule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

int ProgramFunction() { return 1; }
int MakeCall() { return 5; }

TEST_F(Modules, BuiltinModulesStandInForSystemLibraries) {
  // An entry may have a name and an ordinal, or a null name when it can be reached by ordinal
  // only, like 21 here.
  platform::RegisterBuiltinModule(u"Phone.dll",
                                  {{"PhoneMakeCall", 5, reinterpret_cast<FARPROC>(&MakeCall)},
                                   {nullptr, 21, reinterpret_cast<FARPROC>(&ProgramFunction)}});
  HMODULE phone = LoadLibrary(u"PHONE.dll");
  ASSERT_NE(phone, nullptr);
  // The folder \Windows is accepted for a built-in module and the letter case of the file name is
  // ignored, but the same name under \Other is not found further down.
  EXPECT_EQ(LoadLibrary(u"\\Windows\\phone.dll"), phone);
  EXPECT_EQ(GetModuleHandle(u"phone.DLL"), phone);
  EXPECT_EQ(GetProcAddress(phone, Ordinal(5)), reinterpret_cast<FARPROC>(&MakeCall));
  EXPECT_EQ(GetProcAddress(phone, "PhoneMakeCall"), reinterpret_cast<FARPROC>(&MakeCall));
  EXPECT_EQ(GetProcAddressW(phone, Ordinal(21)), reinterpret_cast<FARPROC>(&ProgramFunction));
  EXPECT_EQ(GetProcAddress(phone, "phonemakecall"), nullptr);  // names keep their case
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(phone, Ordinal(6)), nullptr);
  WCHAR path[MAX_PATH];
  // The path places the module in the Windows folder and uses the registered spelling "Phone", not
  // the one passed to LoadLibrary.
  DWORD length = GetModuleFileName(phone, path, MAX_PATH);
  EXPECT_EQ(std::u16string(path, length),
            platform::HandsetPath(root_.path() + "/Windows/Phone.so"));
  EXPECT_EQ(LoadLibrary(u"\\Other\\phone.dll"), nullptr);
  // The two successful loads are balanced by two frees; the third has no reference left to drop.
  EXPECT_TRUE(FreeLibrary(phone));
  EXPECT_TRUE(FreeLibrary(phone));
  EXPECT_FALSE(FreeLibrary(phone));
  EXPECT_EQ(GetModuleHandle(u"phone.dll"), nullptr);
}

TEST_F(Modules, HandlesOfTheProgramAndOfLinkedLibraries) {
  HMODULE program = GetModuleHandle(nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(GetModuleHandle(nullptr), program);
  // The program's own handle cannot be freed.
  EXPECT_FALSE(FreeLibrary(program));
  EXPECT_EQ(platform::ModuleHandleFor(reinterpret_cast<const void*>(&ProgramFunction)), program);
  // The expected name is that of the test executable, so renaming its build target breaks this
  // line.
  EXPECT_EQ(platform::ModuleHostPath(program), platform::ProgramFolder() + "/platform_base_tests");

  // An address inside a linked library leads to that library's handle, even though LoadLibrary was
  // never called for it. Two functions of the same library must give the same handle.
  HMODULE layer = platform::ModuleHandleFor(reinterpret_cast<const void*>(&LoadLibrary));
  ASSERT_NE(layer, nullptr);
  EXPECT_NE(layer, program);
  EXPECT_EQ(platform::ModuleHandleFor(reinterpret_cast<const void*>(&FreeLibrary)), layer);
  std::string path = platform::ModuleHostPath(layer);
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "libplatform.so");
  EXPECT_EQ(platform::ModuleHandleFor(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

}  // namespace
