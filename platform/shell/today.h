// The Today screen and its items: the messages a Today host and an item module
// exchange, the list-item record the host hands an item, and the watermark record.
// Host and item both include this header, so the numbers are chosen once here.
//
// An item module exports InitializeCustomItem by ordinal kInitializeCustomItemOrdinal
// (see PlatformOrdinalEntry). The host calls it on its window thread with a list
// item it owns and its own window as parent; the item creates a child window of the
// parent and returns it (null on failure). Everything runs on that one thread.
#pragma once

#include "platform/base/types.h"
#include "platform/window/messages.h"

// Sent by an item to its parent: wParam a TODAYCOLOR_* index; the answer is the
// colour (COLORREF) the Today screen uses for it.
constexpr UINT TODAYM_GETCOLOR = WM_USER + 100;
// Sent by an item to its parent: lParam a TODAYDRAWWATERMARKINFO*; the parent draws
// its background for the item's rectangle into the given context and answers TRUE.
constexpr UINT TODAYM_DRAWWATERMARK = WM_USER + 101;

// Sent by the host to an item's window: wParam the item's TODAYLISTITEM*. The item
// answers TRUE when it holds no cache worth keeping (the host may then unload it).
constexpr UINT WM_TODAYCUSTOM_CLEARCACHE = WM_USER + 242;
// Sent by the host to an item's window: wParam the item's TODAYLISTITEM*. The item
// answers TRUE when it changed and must be laid out again, having written its
// height into the record's cyp; FALSE when nothing changed.
constexpr UINT WM_TODAYCUSTOM_QUERYREFRESHCACHE = WM_USER + 243;

// Colour indexes of TODAYM_GETCOLOR.
constexpr WPARAM TODAYCOLOR_TEXT = 0x10000004;
constexpr WPARAM TODAYCOLOR_HIGHLIGHT = 0x10000022;
constexpr WPARAM TODAYCOLOR_HIGHLIGHTEDTEXT = 0x10000023;

// The ordinal the Today host binds an item's creation function by.
constexpr WORD kInitializeCustomItemOrdinal = 240;

constexpr int kTodayItemNameChars = 32;
constexpr int kTodayItemPathChars = 260;

enum TODAYLISTITEMTYPE {
  tlitOwnerInfo = 0,
  tlitAppointments,
  tlitMail,
  tlitTasks,
  tlitCustom,
  tlitNil,
};

// One item of the Today screen's list, owned by the host. Lives in the host's
// process only (it is handed over by pointer, never across processes).
struct TODAYLISTITEM {
  WCHAR szName[kTodayItemNameChars];  // the item's name in the host's list
  TODAYLISTITEMTYPE tlit;             // tlitCustom for a module's item
  DWORD dwOrder;                      // position in the list, from the top
  DWORD cyp;                          // height in pixels; the item writes it
  BOOL fEnabled;
  BOOL fOptions;                      // the item has an options dialog
  DWORD grfFlags;                     // the item's own settings
  WCHAR szDLLPath[kTodayItemPathChars];  // the module's handset path
  HINSTANCE hinstDLL;                 // the loaded module
  HWND hwndCustom;                    // the item's window once created
  BOOL fSizeOnDraw;
  BYTE* prgbCachedData;
  DWORD cbCachedData;
};

// What TODAYM_DRAWWATERMARK asks the parent to fill: rc in hwnd's client
// coordinates, drawn into hdc (which belongs to the item).
struct TODAYDRAWWATERMARKINFO {
  HDC hdc;
  RECT rc;
  HWND hwnd;
};

// The creation function's type.
using PFNCUSTOMINITIALIZEITEM = HWND (*)(TODAYLISTITEM* item, HWND parent);
