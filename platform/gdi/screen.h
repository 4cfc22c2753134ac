// The device's screen: one 240 x 320 framebuffer that the screen context and the
// windows' contexts paint into (top-level windows and their children in z-order,
// as the window system paints them), with PNG output for people and tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace platform {

inline constexpr int kScreenWidth = 240;
inline constexpr int kScreenHeight = 320;
// The shell's desktop: the plain background that shows where no window lies once
// a window has left (a Today host's screen is a window of its own over it).
inline constexpr COLORREF kDesktopColour = RGB(58, 110, 165);

// One screen pixel; CLR_INVALID outside the screen. Any thread.
COLORREF GetScreenPixel(int x, int y);
// Fills the whole screen with a colour (start-up, tests). Any thread.
void ClearScreen(COLORREF colour);
// Counts every drawing call that touched the screen; a display polls it to know
// when to show the framebuffer again. Any thread.
uint64_t ScreenChangeCount();
// The screen as rows of red, green, blue bytes, top row first. Any thread.
std::vector<uint8_t> CopyScreenRgb();

// PNG files (8-bit RGB) through libpng. false when the file cannot be written (a
// line on stderr says why). Any thread.
bool SaveScreenPng(const std::string& path);
// The window's whole area as it stands on the screen (cut to the screen); false
// also when the window is unknown or lies off the screen.
bool SaveWindowPng(HWND hwnd, const std::string& path);
// A bitmap's pixels (monochrome as black and white).
bool SaveBitmapPng(HBITMAP bitmap, const std::string& path);

}  // namespace platform
