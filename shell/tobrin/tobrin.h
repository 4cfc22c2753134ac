// Tobrin: the Today-screen item that shows whether Softphone is logged in, how many
// calls were missed, and the WLAN signal, and starts Softphone when tapped. The
// Today host loads "Tobrin.dll" and calls InitializeCustomItem (ordinal 240 only)
// on its window thread. It meets Softphone through the shared registry key and two
// registered messages only.
#pragma once

#include "platform/base/types.h"
#include "platform/shell/today.h"

namespace tobrin {

// Under HKEY_CURRENT_USER: "TodayHwnd" (the item's window, 0 while there is none)
// and "PhoneStatus" (Softphone's link state), both REG_DWORD.
inline constexpr char16_t kSharedKey[] = u"Software\\Halden Digital\\CORVANE\\Shared";
inline constexpr char16_t kTodayHwndValue[] = u"TodayHwnd";
inline constexpr char16_t kPhoneStatusValue[] = u"PhoneStatus";

// Posted by Softphone to "TodayHwnd": lParam the link state (2 logged in) and the
// count of missed calls.
inline constexpr char16_t kStatusMessage[] = u"QX Softphone Status Notification";
inline constexpr char16_t kCountMessage[] = u"QX Softphone AbsenceCount Notification";

inline constexpr char16_t kClassName[] = u"QXSIPSoftphoneTodayClass";
inline constexpr char16_t kWindowName[] = u"QXSIPSoftphoneTodayWnd";

// Under HKEY_LOCAL_MACHINE: "InstallDir", Softphone's folder as a handset path.
inline constexpr char16_t kInstallKey[] = u"SOFTWARE\\Apps\\Halden Corvane Softphone";
inline constexpr char16_t kInstallDirValue[] = u"InstallDir";
inline constexpr char16_t kDefaultInstallDir[] =
    u"\\Program Files\\Halden Electronics\\Corvane Softphone";

inline constexpr int kItemHeight = 40;
inline constexpr UINT_PTR kTimerId = 0x4D2;
inline constexpr UINT kTimerPeriodMs = 3000;
// The signal bars: where a tap shows the WLAN box (right and bottom included).
inline constexpr RECT kBarsTapRect = {200, 2, 232, 34};

}  // namespace tobrin

// The module's export, by ordinal kInitializeCustomItemOrdinal only: creates the
// item's window under parent and returns it (null when it cannot be made). The
// item stays the module's; the list item is the host's and is not kept.
extern "C" HWND InitializeCustomItem(TODAYLISTITEM* item, HWND parent);
