// Window messages of the keyset face: what its widgets send to the keyset window
// and to each other.
#pragma once

#include "platform/window/messages.h"

inline constexpr UINT WM_SKIN_BTN_CLICK = WM_USER + 2000;
inline constexpr UINT WM_SLIDER_TRACK = WM_USER + 9425;
inline constexpr UINT WM_SLIDER_DONE = WM_USER + 9426;
inline constexpr UINT WM_SLIDER_VALUE = WM_USER + 9427;
inline constexpr UINT WM_SKINBTN_UNCHECK = WM_USER + 256;
inline constexpr UINT WM_LCD_SEARCH_DRAG = WM_USER + 504;
inline constexpr UINT WM_PROG_MENU_CLICK = WM_USER + 289;

// Timers of the widgets.
inline constexpr UINT_PTR TIMER_TICKER = 1;
inline constexpr UINT_PTR TIMER_POPUP_CLOSE = 1;

// The transparent colour that means "take it from a pixel of the picture".
inline constexpr COLORREF kColourFromPixel = 0xFF000000;
