// The module's entry point and exports: one item per process, made at load and
// deleted at unload; its window is created by InitializeCustomItem.
#include "shell/tobrin/tobrin.h"

#include "platform/base/modules.h"
#include "platform/resource/resource_table.h"
#include "platform/window/window_api.h"
#include "shell/tobrin/softphone_today_item.h"
#include "shell/tobrin/tobrin_pictures.h"

#define TOBRIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The module's one item; made and deleted by the entry point (under the loader's
// lock), used on the Today host's window thread.
CSoftphoneTodayItem* g_item = nullptr;

platform::ResourceTable MakeTable() {
  platform::ResourceTable table;
  table.language = 0x0409;
  table.bitmaps = tobrin::BitmapTable();
  table.icons = tobrin::IconTable();
  return table;
}

}  // namespace

LRESULT TodayItemWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_item == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  return g_item->TodayWndProc(hwnd, message, wparam, lparam);
}

TOBRIN_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    delete g_item;
    g_item = new CSoftphoneTodayItem(module, tobrin::kClassName, tobrin::kWindowName);
    g_item->SetHeight(tobrin::kItemHeight);
    g_item->SetIcon(tobrin::IDI_TOBRIN, 2, 0);
    g_item->UnregisterItemClass();
  } else if (reason == DLL_PROCESS_DETACH) {
    delete g_item;
    g_item = nullptr;
  }
  return TRUE;
}

TOBRIN_EXPORT HWND InitializeCustomItem(TODAYLISTITEM* /*item*/, HWND parent) {
  if (g_item == nullptr) return nullptr;
  return g_item->Create(parent);
}

// The item's pictures: icon 101 and bitmap 106.
TOBRIN_EXPORT const platform::ResourceTable* PlatformResourceTable() {
  static const platform::ResourceTable table = MakeTable();
  return &table;
}

TOBRIN_EXPORT const PlatformOrdinalEntry platform_ordinal_table[] = {
    {kInitializeCustomItemOrdinal, "InitializeCustomItem"},
    {0, nullptr},
};
