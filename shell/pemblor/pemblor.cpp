// The Contacts-application command: one posted message to Softphone, or a box that
// says why there is none. No state, no window of its own.
#include "shell/pemblor/pemblor.h"

#include "platform/base/modules.h"
#include "platform/shell/locale.h"
#include "platform/window/styles.h"
#include "platform/window/window_api.h"

#define PEMBLOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr char16_t kCaption[] = u"QX Softphone";

int ShowBox(HWND owner, const char16_t* korean, const char16_t* english) {
  const bool is_korean = GetSystemDefaultLangID() == kLangKorean;
  return MessageBoxW(owner, is_korean ? korean : english, kCaption, MB_ICONEXCLAMATION);
}

}  // namespace

PEMBLOR_EXPORT const PlatformOrdinalEntry platform_ordinal_table[] = {
    {1, "CePimCommand"},
    {0, nullptr},
};

// The module's entry point: every reason is answered with TRUE.
PEMBLOR_EXPORT BOOL DllMain(HINSTANCE /*module*/, DWORD /*reason*/, LPVOID /*reserved*/) {
  return TRUE;
}

PEMBLOR_EXPORT HRESULT CePimCommand(HWND owner, int /*item_type*/, UINT count, HANDLE* items,
                                    void* /*reserved*/) {
  // A caller that claims items but passes none is told as an empty selection, never
  // read through.
  if (count == 0 || items == nullptr) {
    return ShowBox(owner, u"선택된 아이템이 없습니다.", u"Please Select Item.");
  }
  const HANDLE first = items[0];
  const UINT message = RegisterWindowMessageW(kContactsNotificationMessage);
  HWND softphone = FindWindowW(nullptr, kSoftphoneWindowTitle);
  if (softphone != nullptr) {
    return PostMessageW(softphone, message, static_cast<WPARAM>(count),
                        static_cast<LPARAM>(reinterpret_cast<intptr_t>(first)));
  }
  return ShowBox(owner, u"현재 Corvane Softphone이 실행 중이지 않습니다.",
                 u"Corvane Softphone is not running");
}
