// Test module: two exports, one of them also by ordinal, a global object that notes
// each load and unload in "test_module.log" of the device root, and an entry point
// that notes attach and detach there too and refuses to attach while the device
// root holds a file "refuse_attach".
#include <cstdio>
#include <string>

#include "platform/base/device_root.h"
#include "platform/base/modules.h"

namespace {

void Note(const char* what) {
  std::string path = platform::DeviceRoot() + "/test_module.log";
  if (FILE* log = std::fopen(path.c_str(), "a"); log != nullptr) {
    std::fputs(what, log);
    std::fclose(log);
  }
}

struct LoadNotes {
  LoadNotes() { Note("load\n"); }
  ~LoadNotes() { Note("unload\n"); }
};

LoadNotes g_notes;
HINSTANCE g_instance = nullptr;

bool RefuseAttach() {
  std::string path = platform::DeviceRoot() + "/refuse_attach";
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

}  // namespace

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    Note("attach\n");
    g_instance = instance;
    return RefuseAttach() ? FALSE : TRUE;
  }
  if (reason == DLL_PROCESS_DETACH) Note(g_instance == instance ? "detach\n" : "detach other\n");
  return TRUE;
}

// The instance the entry point was given at attach.
extern "C" HINSTANCE TestModuleInstance() { return g_instance; }

extern "C" int TestModuleAdd(int a, int b) { return a + b; }

extern "C" int InitializeCustomItem() { return 240; }

extern "C" const PlatformOrdinalEntry platform_ordinal_table[] = {
    {5, "TestModuleAdd"},
    {240, "InitializeCustomItem"},
    {9, "NotExported"},
    {0, nullptr},
};
