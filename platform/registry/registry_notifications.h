// Change notifications on registry values, as the shell offers them: a callback or
// a window message when a watched value changes, in this process or in any other
// process of the device.
//
// How it works: every committed change touches the registry's signal file in the
// device root's run folder. One watcher thread per process waits on that file
// (inotify) and, on each signal, reads every watched value again; a value that
// differs from what the watch last saw and meets the watch's condition is reported.
// The watcher thread is started with the first watch and stopped and joined when
// the last watch is closed from another thread; when the last one is closed from
// inside its own callback, the thread waits for the next watch or for the end of
// the process, which stops and joins it.
//
// Callbacks, window messages and events come from the watcher thread. The callback must not
// block for long: the notifications of all watches are delivered one at a time.
#pragma once

#include "platform/base/types.h"
#include "platform/registry/shell_registry.h"

using HREGNOTIFY = HANDLE;

enum REG_COMPARISONTYPE {
  REG_CT_ANYCHANGE,
  REG_CT_EQUAL,
  REG_CT_NOT_EQUAL,
  REG_CT_GREATER,
  REG_CT_GREATER_OR_EQUAL,
  REG_CT_LESS,
  REG_CT_LESS_OR_EQUAL,
  REG_CT_CONTAINS,
  REG_CT_STARTS_WITH,
  REG_CT_ENDS_WITH,
};

// When a change is reported. For a REG_DWORD value the mask picks the bits that
// count: a change is reported when one of them changes (a value that did not exist
// counts as 0) and (new value AND mask) compares with TargetValue.dw as the
// comparison type says; a mask of 0 counts every bit and skips the comparison. For
// a REG_SZ value the text compares with TargetValue.psz (a null psz, or a mask that
// is not 0, skips it). Values of other types are reported on any change. A deleted
// value is reported (with no data) only under REG_CT_ANYCHANGE.
struct NOTIFICATIONCONDITION {
  REG_COMPARISONTYPE ctComparisonType;
  DWORD dwMask;
  union {
    LPCWSTR psz;
    DWORD dw;
  } TargetValue;
};

// pData points to the new value's bytes (cbData of them) for the duration of the
// call; it is null with cbData 0 when the value was deleted.
using REGISTRYNOTIFYCALLBACK = void (*)(HREGNOTIFY hNotify, DWORD dwUserData, BYTE* const pData,
                                        const UINT cbData);

// Watches hKey\pszSubKey, value pszValueName (null: the default value). hKey is a
// predefined root (the key need not exist yet) or an open key (then the subkey must
// exist now; the watch keeps its own handle, so hKey may be closed afterwards).
// A null pCondition reports every change. S_OK with *phNotify set; E_INVALIDARG for
// a null callback or phNotify; E_FAIL when the watcher cannot start; else the
// registry's error as an HRESULT.
HRESULT RegistryNotifyCallback(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName,
                               REGISTRYNOTIFYCALLBACK pfnRegistryNotifyCallback, DWORD dwUserData,
                               NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify);

// As RegistryNotifyCallback, but a change posts `msg` to hWnd with wParam =
// dwUserData and lParam = the new number for a REG_DWORD value (0 otherwise).
// Messages go through the poster the window system installs (see
// platform::SetRegistryMessagePoster); E_FAIL when none is installed.
HRESULT RegistryNotifyWindow(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, HWND hWnd,
                             UINT msg, DWORD dwUserData, NOTIFICATIONCONDITION* pCondition,
                             HREGNOTIFY* phNotify);

// Ends a watch. When it returns, the watch's callback is not running and will not
// run again, except when it is called from that very callback (which then finishes
// normally). E_INVALIDARG for a handle that is not open (so closing twice is safe).
HRESULT RegistryCloseNotification(HREGNOTIFY hNotify);

namespace platform {

// As RegistryNotifyCallback, but a change sets `event` (SetEvent), for a thread
// that waits with WaitForSingleObject. The watch holds its own handle to the event
// (the caller may close theirs); E_INVALIDARG when `event` is not an open handle.
HRESULT RegistryNotifyEvent(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, HANDLE event,
                            NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify);

// How registry notifications post window messages; installed by the window system.
using RegistryMessagePoster = BOOL (*)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void SetRegistryMessagePoster(RegistryMessagePoster poster);

// Number of watches open in this process (for tests looking for leaks).
size_t OpenRegistryNotificationCount();

}  // namespace platform
