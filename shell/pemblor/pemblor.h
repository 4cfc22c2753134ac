// Pemblor: the Contacts application's command that hands the chosen contacts to a
// running Softphone. The Contacts application loads "Pemblor.dll" and calls
// CePimCommand (also exported as ordinal 1) on its own thread.
#pragma once

#include "platform/base/types.h"

// The registered message Softphone's keyset window receives, with the number of
// chosen contacts as wParam and the first contact's object id as lParam.
inline constexpr char16_t kContactsNotificationMessage[] = u"QX Softphone Contacts Notification";
// Softphone's top-level window is found by this exact title (any class).
inline constexpr char16_t kSoftphoneWindowTitle[] = u"QX Softphone";

// The command: `items` holds `count` item handles, each a contact's object id.
// With no contact chosen, or no Softphone window, a message box owned by `owner`
// says so and its result is returned; otherwise the message is posted and the
// post's result (non-zero when queued) is returned. item_type and reserved are not
// read.
using CePimCommandFunction = HRESULT (*)(HWND owner, int item_type, UINT count, HANDLE* items,
                                         void* reserved);
extern "C" HRESULT CePimCommand(HWND owner, int item_type, UINT count, HANDLE* items,
                                void* reserved);
