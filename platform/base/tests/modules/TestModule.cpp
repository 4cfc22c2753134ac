// Test module: two exports, one of them also by ordinal, and a global object that
// notes each load and unload in "test_module.log" of the device root.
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

}  // namespace

extern "C" int TestModuleAdd(int a, int b) { return a + b; }

extern "C" int InitializeCustomItem() { return 240; }

extern "C" const PlatformOrdinalEntry platform_ordinal_table[] = {
    {5, "TestModuleAdd"},
    {240, "InitializeCustomItem"},
    {9, "NotExported"},
    {0, nullptr},
};
