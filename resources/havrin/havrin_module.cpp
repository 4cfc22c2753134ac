// The module's entry point: the one table of every resource the library carries,
// and the three self-registration exports the library keeps for its loaders
// (they have nothing to register).
#include "platform/base/modules.h"
#include "platform/base/types.h"
#include "platform/resource/resource_table.h"
#include "resources/havrin/havrin_tables.h"

namespace havrin {
namespace {

constexpr WORD kKorean = 0x0412;

platform::ResourceTable MakeTable() {
  platform::ResourceTable table;
  table.language = kKorean;
  table.dialogs = DialogTable();
  table.menus = MenuTable();
  table.strings = StringTable();
  table.bitmaps = BitmapTable();
  table.icons = IconTable();
  table.cursors = CursorTable();
  table.toolbars = ToolbarTable();
  table.version_info = VersionInfo();
  return table;
}

}  // namespace

const platform::ResourceTable* HavrinResourceTable() {
  static const platform::ResourceTable table = MakeTable();
  return &table;
}

}  // namespace havrin

#define HAVRIN_EXPORT extern "C" __attribute__((visibility("default")))

// The resource table; it lives as long as the module is loaded. Any thread.
HAVRIN_EXPORT const platform::ResourceTable* PlatformResourceTable() {
  return havrin::HavrinResourceTable();
}

// Self-registration exports. The library registers no class objects: it may always
// be unloaded (S_OK), hands out no class object (CLASS_E_CLASSNOTAVAILABLE) and has
// nothing to register (S_OK).
HAVRIN_EXPORT HRESULT DllCanUnloadNow() { return 0; }

HAVRIN_EXPORT HRESULT DllGetClassObject(const void* /*class_id*/, const void* /*interface_id*/,
                                        void** object) {
  if (object != nullptr) *object = nullptr;
  return static_cast<HRESULT>(0x80040111);  // CLASS_E_CLASSNOTAVAILABLE
}

HAVRIN_EXPORT HRESULT DllRegisterServer() { return 0; }

// The three exports keep their ordinals 1 to 3 for loaders that ask by number.
HAVRIN_EXPORT const PlatformOrdinalEntry platform_ordinal_table[] = {
    {1, "DllCanUnloadNow"},
    {2, "DllGetClassObject"},
    {3, "DllRegisterServer"},
    {0, nullptr},
};
